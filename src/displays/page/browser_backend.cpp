#include "displays/page/browser_backend.h"

#include "displays/page/page_bridge.h"

BrowserBackend::BrowserBackend(std::function<void()> beforeYield, Filter filter)
    : screen_(filter), beforeYield_(std::move(beforeYield)) {}

void BrowserBackend::Present(const Picture& picture) {
  if (closed_) return;
  screen_.Show(picture);
  // An unpaced run never waits: presenting, once a refresh, is where the page gets its turn.
  if (beforeYield_) beforeYield_();
  page_yield_if_busy();
}

bool BrowserBackend::PollKeystroke() { return page_take_keystroke() != 0; }

void BrowserBackend::Close() {
  if (closed_) return;
  closed_ = true;
  page_close();
}

bool BrowserBackend::Showing() const { return page_visible() != 0; }
