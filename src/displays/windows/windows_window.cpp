/*
 * Shows 8-bit pictures in a Win32 window and reports when the user wants it to end. Open makes the
 * window in one of three forms, together with an 8-bit bitmap that mirrors the picture. Present
 * copies the changed rows and colours there, paints, and then handles waiting messages. The
 * nearest filter stretches that bitmap straight to the window; the others let the painter draw
 * into a 32-bit surface of the window's size, which is then copied over. Message handling only
 * sets ended_, which PollKeystroke hands to the caller and clears. Close releases everything and
 * is final.
 */
#include "displays/windows/windows_window.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "adapter/monitor_fit.h"
#include "displays/window_drawing/window_painter.h"

namespace {

constexpr wchar_t kWindowClass[] = L"VgaEffectsWindow";
// How far the pointer may move over the screensaver before it ends.
constexpr int kSaverMoveSlack = 4;

std::wstring Widened(const std::string& text) {
  // UTF-16 never needs more units than UTF-8 has bytes, so the text's size is room enough: a
  // two-byte letter becomes one unit. The string is then cut to what was written, and is empty for
  // empty text or a failed conversion.
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                         static_cast<int>(wide.size()));
  wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return wide;
}

// Keys that only modify others: they end nothing by themselves.
bool IsModifier(WPARAM key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN ||
         key == VK_CAPITAL || key == VK_NUMLOCK;
}

// The window's user data points back to this object, so it must stay at one address while the
// window lives. window_ is null before creation and again once the window is destroyed, by Close
// or by the system, and the methods that draw check it.
class WindowsWindow final : public Backend {
 public:
  WindowsWindow(const WindowSettings& settings) : settings_(settings), painter_(settings.filter) {}
  ~WindowsWindow() override { Close(); }

  bool Open(std::string* error);
  void Present(const Picture& picture) override;
  bool PollKeystroke() override;
  void Close() override;
  bool Showing() const override { return window_ != nullptr && !IsIconic(window_); }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void PumpMessages();
  void ToggleFullscreen();
  // The 32-bit drawing surface at the client area's size, made again when that changes.
  void FitSurface();
  void PaintInto(HDC target);

  WindowSettings settings_;
  WindowPainter painter_;
  HWND window_ = nullptr;
  HWND parent_ = nullptr;
  bool ended_ = false;  // a key, a click, a close request, or the parent gone
  bool closed_ = false;
  bool cursorHidden_ = false;
  bool fullscreen_ = false;
  // This and windowedStyle_ are filled on entering full screen and have meaning only until it is
  // left.
  WINDOWPLACEMENT placement_{};
  LONG_PTR windowedStyle_ = 0;
  POINT startPointer_{};  // where the pointer was as the screensaver started, on the screen
  bool pointerKnown_ = false;
  // The picture in palette indices: an 8-bit DIB whose colour table is the DAC (the nearest
  // filter stretches it in one blit), and the 32-bit one the sharp and linear filters draw.
  HDC indexedDc_ = nullptr;
  HBITMAP indexedBitmap_ = nullptr;
  // What the device context held at first; it is selected again before the bitmap is deleted,
  // because GDI does not delete a bitmap that is still selected.
  HGDIOBJ indexedOld_ = nullptr;
  uint8_t* indexedBits_ = nullptr;
  HDC surfaceDc_ = nullptr;
  HBITMAP surfaceBitmap_ = nullptr;
  HGDIOBJ surfaceOld_ = nullptr;
  uint32_t* surfaceBits_ = nullptr;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
};

// On failure the members made so far stay set, and the destructor releases them through Close.
bool WindowsWindow::Open(std::string* error) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hbrBackground = nullptr;  // every paint covers the whole client area
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when registered already

  const std::wstring title = Widened(settings_.programName);
  DWORD style = WS_OVERLAPPEDWINDOW;
  DWORD extendedStyle = 0;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = 0, height = 0;
  if (settings_.embedInto != 0) {
    parent_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(settings_.embedInto));
    RECT client{};
    if (!IsWindow(parent_) || !GetClientRect(parent_, &client)) {
      *error = "window " + std::to_string(settings_.embedInto) + " does not exist";
      return false;
    }
    style = WS_CHILD | WS_VISIBLE;
    x = 0;
    y = 0;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    width = client.right;
    height = client.bottom;
  } else if (settings_.realRoot) {
    style = WS_POPUP | WS_VISIBLE;
    extendedStyle = WS_EX_TOPMOST;
    // The origin is negative when a monitor stands left of or above the primary one, so 0, 0 would
    // not cover them all.
    x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  } else {
    RECT area{0, 0, settings_.scale * kScreenWidth, settings_.scale * kScreenWidth * 3 / 4};
    // Grows the wanted client area by the frame and caption. Left and top become negative, which
    // is why the size is taken as a difference.
    AdjustWindowRectEx(&area, style, FALSE, extendedStyle);
    width = area.right - area.left;
    height = area.bottom - area.top;
  }
  // Passing this lets Procedure find the object at WM_NCCREATE. Messages such as WM_SIZE reach
  // Handle before this call returns, so Handle must not rely on anything that is set up further
  // down.
  window_ = CreateWindowExW(extendedStyle, kWindowClass, title.c_str(), style, x, y, width, height, parent_, nullptr,
                            instance, this);
  if (window_ == nullptr) {
    *error = "cannot open a window (error " + std::to_string(GetLastError()) + ")";
    return false;
  }

  // BITMAPINFO declares a single colour, so the space for all 256 is allocated by hand: 40 bytes
  // of header and 256 times 4 of table, 1064 in all. The zeroed table is black until a picture
  // brings its palette.
  BITMAPINFO* info = static_cast<BITMAPINFO*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = kScreenWidth;
  info->bmiHeader.biHeight = -kScreenHeight;  // top row first
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biClrUsed = 256;
  void* bits = nullptr;
  indexedDc_ = CreateCompatibleDC(nullptr);
  indexedBitmap_ = CreateDIBSection(indexedDc_, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::free(info);
  if (indexedBitmap_ == nullptr) {
    *error = "cannot make the window's picture (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  indexedBits_ = static_cast<uint8_t*>(bits);
  // SetDIBColorTable and StretchBlt act on the bitmap selected into the context, so this comes
  // before the first picture.
  indexedOld_ = SelectObject(indexedDc_, indexedBitmap_);

  if (settings_.realRoot) {
    ShowCursor(FALSE);
    cursorHidden_ = true;
    SetForegroundWindow(window_);
  } else if (settings_.embedInto == 0) {
    ShowWindow(window_, SW_SHOWNORMAL);
    if (settings_.fullscreen) ToggleFullscreen();
  }
  UpdateWindow(window_);
  return true;
}

LRESULT CALLBACK WindowsWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stores the object and its handle during creation, so that Handle can use window_ before
  // CreateWindowExW has returned it.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WindowsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<WindowsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Takes the messages before WM_NCCREATE, and those after WM_DESTROY or Close, when the object no
  // longer owns the window.
  if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT WindowsWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool saver = settings_.realRoot;
  switch (message) {
    // Only notes the request; the window stays until the owner of this object calls Close.
    case WM_CLOSE: ended_ = true; return 0;
    case WM_DESTROY:
      ended_ = true;
      // The system may destroy the window by itself, as it does with a child whose parent goes.
      // Forgetting the handle keeps Close from destroying it twice.
      window_ = nullptr;
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+Enter: full screen and back (a window of its own only).
      if (wParam == VK_RETURN && !saver && parent_ == nullptr) {
        ToggleFullscreen();
        return 0;
      }
      if (wParam == VK_F4) {
        ended_ = true;
        return 0;
      }
      if (!IsModifier(wParam)) ended_ = true;
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F11 && !saver && parent_ == nullptr) {
        ToggleFullscreen();
      } else if (!IsModifier(wParam) || saver) {
        ended_ = true;
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (saver) ended_ = true;
      return 0;
    case WM_ACTIVATEAPP:
      // Another application coming to the front ends the screensaver; the message still goes on to
      // the default handling.
      if (saver && wParam == FALSE) ended_ = true;
      break;
    case WM_SETCURSOR:
      if (saver) {
        SetCursor(nullptr);
        // TRUE stops further handling, which would bring back the arrow of the window class.
        return TRUE;
      }
      break;
    case WM_SIZE: painter_.PixelsLost(); return 0;
    // Claims the background is erased, so that no blank frame flickers between two pictures.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also marks the area as painted. Without it WM_PAINT would keep coming, even
      // while there is no picture to draw.
      HDC target = BeginPaint(window_, &paint);
      painter_.PixelsLost();
      PaintInto(target);
      EndPaint(window_, &paint);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// Runs from both Present and PollKeystroke, so the window keeps responding while pictures are
// shown. It can leave window_ null, if one of the messages destroys the window.
void WindowsWindow::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (parent_ != nullptr && !IsWindow(parent_)) ended_ = true;
  // The screensaver asks where the pointer is rather than waiting for moves over its window,
  // which the system may send late or not at all while the pointer is hidden.
  POINT pointer{};
  if (settings_.realRoot && GetCursorPos(&pointer)) {
    // The first call only records the position. Later ones measure from there, not from the last
    // position, so slow drift adds up: from x 100, 104 is still within the slack and 105 ends it.
    if (!pointerKnown_) {
      startPointer_ = pointer;
      pointerKnown_ = true;
    } else if (std::abs(pointer.x - startPointer_.x) > kSaverMoveSlack ||
               std::abs(pointer.y - startPointer_.y) > kSaverMoveSlack) {
      ended_ = true;
    }
  }
}

void WindowsWindow::ToggleFullscreen() {
  if (!fullscreen_) {
    // Placement and style are read before anything changes, as they are what the way back
    // restores. GetWindowPlacement needs the length filled in.
    placement_.length = sizeof placement_;
    GetWindowPlacement(window_, &placement_);
    windowedStyle_ = GetWindowLongPtrW(window_, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowLongPtrW(window_, GWL_STYLE, (windowedStyle_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    SetWindowLongPtrW(window_, GWL_STYLE, windowedStyle_);
    SetWindowPlacement(window_, &placement_);
    // Moves and resizes nothing; SWP_FRAMECHANGED makes the system work out the frame again, which
    // a change of style alone does not.
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  fullscreen_ = !fullscreen_;
  painter_.PixelsLost();
}

void WindowsWindow::FitSurface() {
  RECT client{};
  GetClientRect(window_, &client);
  // A minimised window has an empty client area, and a bitmap cannot have a size of 0, so each
  // side is at least 1.
  const int width = client.right > 0 ? client.right : 1, height = client.bottom > 0 ? client.bottom : 1;
  if (surfaceBitmap_ != nullptr && width == surfaceWidth_ && height == surfaceHeight_) return;
  if (surfaceBitmap_ != nullptr) {
    SelectObject(surfaceDc_, surfaceOld_);
    DeleteObject(surfaceBitmap_);
  }
  if (surfaceDc_ == nullptr) surfaceDc_ = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  surfaceBitmap_ = CreateDIBSection(surfaceDc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Null when the bitmap could not be made. PaintInto then draws nothing, and as surfaceBitmap_ is
  // null too, the next call tries again.
  surfaceBits_ = static_cast<uint32_t*>(bits);
  surfaceOld_ = surfaceBitmap_ != nullptr ? SelectObject(surfaceDc_, surfaceBitmap_) : nullptr;
  surfaceWidth_ = width;
  surfaceHeight_ = height;
  // The new bitmap holds none of the earlier drawing, so the painter must not count on it.
  painter_.PixelsLost();
}

void WindowsWindow::PaintInto(HDC target) {
  if (!painter_.HasPicture() || window_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  if (settings_.filter == Filter::Nearest) {
    // One stretch of the 8-bit picture into the 4:3 rectangle, and black bars around it.
    const Rect fit = FitFourByThree(client.right, client.bottom);
    // Drops or repeats whole pixels when stretching, without mixing their colours.
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, fit.x, fit.y, fit.width, fit.height, indexedDc_, 0, 0, kScreenWidth, kScreenHeight, SRCCOPY);
    const HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    // Above, below, left and right of the picture. With a fit of 1200 by 900 at x 200 in a 1600 by
    // 900 client, the first two are empty and skipped, and the others cover 0 to 200 and 1400 to
    // 1600.
    const RECT bars[] = {{0, 0, client.right, fit.y},
                         {0, fit.y + fit.height, client.right, client.bottom},
                         {0, fit.y, fit.x, fit.y + fit.height},
                         {fit.x + fit.width, fit.y, client.right, fit.y + fit.height}};
    for (const RECT& bar : bars) {
      if (bar.right > bar.left && bar.bottom > bar.top) FillRect(target, &bar, static_cast<HBRUSH>(black));
    }
    return;
  }
  FitSurface();
  if (surfaceBits_ == nullptr) return;
  const Rect drawn = painter_.Paint({surfaceBits_, surfaceWidth_, surfaceHeight_, surfaceWidth_}, PixelFormat{});
  (void)drawn;
  // The whole surface is copied, not just the part drawn now, since a paint request may need any
  // of it.
  BitBlt(target, 0, 0, surfaceWidth_, surfaceHeight_, surfaceDc_, 0, 0, SRCCOPY);
}

// Needs a successful Open, which sets indexedBits_. Pixels and colours are updated before
// painting, so that both belong to the same picture.
void WindowsWindow::Present(const Picture& picture) {
  if (closed_ || window_ == nullptr) return;
  painter_.Take(picture);
  const Rect& changed = picture.changedPixels;
  if (!changed.Empty()) {
    // Copies whole rows and ignores the changed columns: y 10 with height 5 copies rows 10 to 14.
    // GDI pads rows to 4 bytes, so these offsets hold only while kScreenWidth is a multiple of 4.
    std::memcpy(indexedBits_ + changed.y * kScreenWidth, picture.pixels + changed.y * kScreenWidth,
                static_cast<size_t>(changed.height) * kScreenWidth);
  }
  if (picture.paletteChanged) {
    RGBQUAD table[256];
    for (int i = 0; i < 256; ++i) {
      // RGBQUAD starts with blue, and its fourth byte is reserved and has to be 0.
      table[i] = {picture.palette[i].blue, picture.palette[i].green, picture.palette[i].red, 0};
    }
    SetDIBColorTable(indexedDc_, 0, 256, table);
  }
  if (HDC target = GetDC(window_)) {
    PaintInto(target);
    ReleaseDC(window_, target);
  }
  PumpMessages();
}

// Clears the flag, so several keys or clicks since the last call count as one. A lost parent or a
// moved pointer is found anew by each call.
bool WindowsWindow::PollKeystroke() {
  if (closed_) return false;
  PumpMessages();
  const bool ended = ended_;
  ended_ = false;
  return ended;
}

// Does nothing the second time, so the destructor may follow an explicit call. It must run on the
// thread that opened the window, as DestroyWindow works only there.
void WindowsWindow::Close() {
  if (closed_) return;
  closed_ = true;
  // ShowCursor keeps a count, so the one hiding call in Open is matched by exactly one showing
  // call.
  if (cursorHidden_) ShowCursor(TRUE);
  if (window_ != nullptr) {
    HWND window = window_;
    // Detached first: the messages DestroyWindow sends then go to the default handling and no
    // longer reach this object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    window_ = nullptr;
    DestroyWindow(window);
  }
  if (surfaceDc_ != nullptr) {
    if (surfaceBitmap_ != nullptr) {
      SelectObject(surfaceDc_, surfaceOld_);
      DeleteObject(surfaceBitmap_);
    }
    DeleteDC(surfaceDc_);
  }
  if (indexedDc_ != nullptr) {
    if (indexedBitmap_ != nullptr) {
      SelectObject(indexedDc_, indexedOld_);
      DeleteObject(indexedBitmap_);
    }
    DeleteDC(indexedDc_);
  }
  surfaceDc_ = indexedDc_ = nullptr;
}

}  // namespace

std::unique_ptr<Backend> OpenWindowsWindow(const WindowSettings& settings, std::string* error) {
  auto window = std::make_unique<WindowsWindow>(settings);
  // Returning null destroys the half-opened window, and its destructor frees what Open had made.
  if (!window->Open(error)) return nullptr;
  return window;
}
