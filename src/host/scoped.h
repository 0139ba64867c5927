// A resource of the system (a descriptor, a handle) with one owner, given back exactly once:
// when the owner lets go of it, unless it was handed on first.
//
// `Traits` says what the resource is: `Value`, its type; `None()`, the value that holds
// nothing; `IsOpen(value)`; `Close(value)`, which gives it back and leaves the caller's last
// error (errno, GetLastError()) as it was, so that an error path can still report its cause.
#pragma once

namespace quorvane {

template <typename Traits>
class Scoped {
 public:
  using Value = typename Traits::Value;

  constexpr Scoped() = default;
  // Takes `value`, as an open call returned it.
  constexpr explicit Scoped(Value value) : value_(value) {}
  ~Scoped() { Close(); }
  Scoped(Scoped&& other) noexcept : value_(other.Release()) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) {
      Close();
      value_ = other.Release();
    }
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

  bool IsOpen() const { return Traits::IsOpen(value_); }
  Value Get() const { return value_; }
  // Hands the resource to a new owner; this one holds none after.
  Value Release() {
    const Value value = value_;
    value_ = Traits::None();
    return value;
  }
  // Gives the resource back now, once.
  void Close() {
    if (IsOpen()) Traits::Close(Release());
  }

 private:
  Value value_ = Traits::None();
};

}  // namespace quorvane
