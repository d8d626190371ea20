// SetOf<E>: a small set of the values of an enumeration, kept as one bit per
// ordinal (bit n stands for the value of ordinal n), the way the platform's
// option sets are stored. Where a file keeps such a set, Bits() is the stored
// byte and the enumeration's ordinals are fixed.
//
// Thread use: a plain value type.
// Invariant: only bits 0..31 are used; every ordinal of E is below 32.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vl {

template <typename E>
class SetOf {
 public:
  constexpr SetOf() = default;
  constexpr SetOf(std::initializer_list<E> values) {
    for (E value : values) bits_ |= Bit(value);
  }

  static constexpr SetOf FromBits(uint32_t bits) {
    SetOf set;
    set.bits_ = bits;
    return set;
  }

  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E value) const { return (bits_ & Bit(value)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }

  constexpr SetOf& Include(E value) {
    bits_ |= Bit(value);
    return *this;
  }
  constexpr SetOf& Exclude(E value) {
    bits_ &= ~Bit(value);
    return *this;
  }

  friend constexpr bool operator==(SetOf a, SetOf b) { return a.bits_ == b.bits_; }
  friend constexpr SetOf operator+(SetOf a, SetOf b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr SetOf operator-(SetOf a, SetOf b) { return FromBits(a.bits_ & ~b.bits_); }

 private:
  // An ordinal outside 0..31 has no bit: such a value is never in the set.
  static constexpr uint32_t Bit(E value) {
    const auto ordinal = static_cast<uint32_t>(value);
    return ordinal < 32 ? uint32_t{1} << ordinal : 0;
  }

  uint32_t bits_ = 0;
};

}  // namespace vl
