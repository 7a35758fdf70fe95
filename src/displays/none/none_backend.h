// The headless display: shows nothing and never has a key.
#pragma once

#include "adapter/backend.h"

class NoneBackend final : public Backend {
 public:
  void Present(const Picture&) override {}
  bool PollKeystroke() override { return false; }
  void Close() override {}
};
