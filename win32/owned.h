#pragma once
// Owning wrappers for the Windows handles and GDI objects this folder makes:
// each gives its object back on every path out of a scope, so an early
// return cannot leak a handle, a font or a device context.
#include "win32/windows_sdk.h"

#include <type_traits>
#include <utility>

namespace hbx::win32 {

// One object and the call that gives it back. A null value (and, for kernel
// handles, INVALID_HANDLE_VALUE) is no object and is never given back.
template <typename T, auto Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : value_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return held(value_); }
  T release() { return std::exchange(value_, T{}); }
  void reset(T value = T{}) {
    if (held(value_)) Release(value_);
    value_ = value;
  }

 private:
  static bool held(T value) {
    if constexpr (std::is_same_v<T, HANDLE>) return value != nullptr && value != INVALID_HANDLE_VALUE;
    return value != nullptr;
  }
  T value_{};
};

inline void closeKernelHandle(HANDLE h) { CloseHandle(h); }
inline void deleteGdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void deleteDc(HDC dc) { DeleteDC(dc); }

using OwnedHandle = Owned<HANDLE, closeKernelHandle>;
using OwnedDc = Owned<HDC, deleteDc>;  // a memory device context
// Deleting a stock object is allowed and does nothing, so a stock font may
// be held like a made one.
using OwnedFont = Owned<HFONT, deleteGdiObject>;
using OwnedBitmap = Owned<HBITMAP, deleteGdiObject>;
using OwnedBrush = Owned<HBRUSH, deleteGdiObject>;

// The screen's device context, given back to the window system.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// An object selected into a device context for a scope; the one it replaced
// goes back in at the end, so the object can then be deleted.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace hbx::win32
