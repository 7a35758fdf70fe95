// A request to end the program, asked by the effect's loop between its sleeps.
#pragma once

// Raised when a SIGINT, SIGTERM or SIGHUP asks the program to end.
class StopRequest {
 public:
  virtual ~StopRequest() = default;
  virtual bool Requested() const = 0;
};
