// Typed values between script words and buffer bytes, the binary16 conversions, and the one copy rule that
// moves bytes into a buffer or a block.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/ztval.h"
#include "files/buffer.h"

namespace zt {
namespace {

// Values cross between script and buffer through a tagged union in which numbers travel as raw
// bits and text as a pointer with a length; half floats go through the two binary16 converters on
// the way. Copies take a separate path: the source range is settled first, then the destination is
// checked or grown, and one shared routine moves the bytes. Offsets and sizes are widened to 64
// bits there, so sums of two script integers cannot overflow. A copy returns the offset just past
// its last byte, or -1 when refused.
int64_t Mod(int64_t value, int64_t modulus) {
  const int64_t r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Where a copy lands: a block of `length` bytes, with a hook that raises a buffer's used size.
struct CopyTarget {
  // The block is borrowed, not owned. The length must be above zero before a wrapping copy,
  // because the offset is reduced modulo it.
  uint8_t* data;
  int64_t length;
  IBuffer* buffer;  // null for plain memory

  // Raises the used size to the end of the bytes just written and never lowers it through a
  // smaller end, so rewriting the start of a buffer keeps its later content counted.
  void Touched(int64_t end) const {
    if (buffer != nullptr) {
      buffer->used_size =
          static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(buffer->used_size, end), buffer->size));
    }
  }
};

// After the destination has been settled (grown, or found to take at least one byte).
int32_t CopyInto(const CopyTarget& target, const uint8_t* source, int64_t source_length, int64_t source_offset,
                 int64_t size, int64_t dest_offset, bool dest_wraps, bool source_wraps) {
  if (dest_wraps) {
    dest_offset = Mod(dest_offset, target.length);
  } else {
    if (dest_offset < 0) dest_offset = 0;
    // Without wrapping, a start at or past the end is refused even when the size is zero; a
    // negative start was already moved to 0.
    if (dest_offset >= target.length) return -1;
    size = std::min(size, target.length - dest_offset);
  }
  if (size <= 0) return static_cast<int32_t>(dest_offset);
  // A copy needs pieces only if it runs over an end that wraps. A source that does not wrap was
  // trimmed beforehand, so it needs no test here.
  const bool split = (dest_wraps && dest_offset + size > target.length) ||
                     (source_wraps && source_offset + size > source_length);
  if (!split) {
    // memmove rather than memcpy, because source and target may be ranges of the same buffer.
    std::memmove(target.data + dest_offset, source + source_offset, static_cast<size_t>(size));
    target.Touched(dest_offset + size);
    return static_cast<int32_t>(dest_offset + size);
  }
  // Both sides wrapping: every destination byte keeps the last byte written to it, so all but the last
  // pass over the destination are skipped.
  if (dest_wraps && source_wraps && size > target.length) {
    // With a target of 4, a source of 3, size 10 and both offsets starting as destination 1 and
    // source 0, 6 bytes are skipped: the source offset stays 0, the destination offset becomes 3,
    // and 4 bytes remain.
    const int64_t skip = size - target.length;
    source_offset = (source_offset + skip) % source_length;
    dest_offset = (dest_offset + skip) % target.length;
    size = target.length;
  }
  int64_t to = dest_offset;
  int64_t from = source_offset;
  while (size > 0) {
    // The longest run that crosses neither end. Both offsets are below their lengths at the top of
    // each turn, so a piece is at least one byte and the loop ends.
    const int64_t piece = std::min({size, target.length - to, source_length - from});
    std::memmove(target.data + to, source + from, static_cast<size_t>(piece));
    target.Touched(to + piece);
    size -= piece;
    to += piece;
    from += piece;
    if (to == target.length) to = 0;
    if (from == source_length) from = 0;
  }
  return static_cast<int32_t>(to);
}

// The source side of the rule; false when nothing is left to copy from.
void SettleSource(int64_t source_length, int64_t* source_offset, int64_t* size, bool source_wraps) {
  // A negative size asks for the whole source. This must come before the trimming: offset 3 in 10
  // bytes then gives 7 when the source does not wrap.
  if (*size < 0) *size = source_length;
  if (source_wraps) {
    *source_offset = Mod(*source_offset, source_length);
    // The size stays untrimmed, since a wrapping source can supply more bytes than it holds by
    // starting over.
    return;
  }
  *source_offset = std::clamp<int64_t>(*source_offset, 0, source_length - 1);
  *size = std::min(*size, source_length - *source_offset);
}

}  // namespace

// ---- binary16

uint16_t FloatToHalf(float value) {
  const uint32_t f = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (f >> 16) & 0x8000u;
  const uint32_t e = (f >> 23) & 0xFFu;
  const uint32_t fraction = f & 0x7FFFFFu;
  if (e == 0xFFu && (fraction & 0x400000u) != 0) return static_cast<uint16_t>(sign | 0x7E00u);
  // Rounds half away from zero; a carry out of the fraction steps the exponent.
  const uint32_t rounded = fraction + 0x1000u;
  if (e < 102) return static_cast<uint16_t>(sign);
  if (e < 113) return static_cast<uint16_t>(sign | (((rounded | 0x800000u) >> (113 - e)) >> 13));
  // Moves the exponent from bias 127 to bias 15. 1.0 has e = 127 and gives 15 << 10, or 0x3C00.
  // 65520 rounds up with a carry out of the fraction and lands on 0x7C00, infinity.
  if (e <= 142) return static_cast<uint16_t>(sign | std::min(((e - 112) << 10) + (rounded >> 13), 0x7C00u));
  return static_cast<uint16_t>(sign | 0x7C00u);
}

// Widening is exact for finite values, as each half value has a float equal to it.
float HalfToFloat(uint16_t bits) {
  const uint32_t sign = uint32_t{bits & 0x8000u} << 16;
  const uint32_t e = (bits >> 10) & 0x1Fu;
  uint32_t fraction = bits & 0x3FFu;
  // Infinity has a zero fraction and stays infinity; a NaN keeps its fraction bits at the top of
  // the wider field.
  if (e == 0x1F) return std::bit_cast<float>(sign | 0x7F800000u | (fraction << 13));
  if (e != 0) return std::bit_cast<float>(sign | ((e + 112) << 23) | (fraction << 13));
  if (fraction == 0) return std::bit_cast<float>(sign);
  // Subnormal: shift the leading one up to the implicit bit.
  uint32_t exponent = 113;
  // The zero fraction has returned already, otherwise this loop would not end. For bits 0x0001 it
  // shifts ten times, leaving exponent 103, which is 2 to the power -24.
  while ((fraction & 0x400u) == 0) {
    fraction <<= 1;
    --exponent;
  }
  return std::bit_cast<float>(sign | (exponent << 23) | ((fraction & 0x3FFu) << 13));
}

// ---- Script values

BufferValue BufferValue::FromValue(int32_t type, ztval value) {
  BufferValue out;
  out.type = type;
  switch (type) {
    case kBufferU8:
    case kBufferS8:
      // Keeps the low 8 bits for both signs, so -1 is held as 0xFF. The type decides on the way
      // back whether that reads as 255 or -1.
      out.bits = static_cast<uint8_t>(ValueToInt32(value));
      break;
    case kBufferU16:
    case kBufferS16:
      out.bits = static_cast<uint16_t>(ValueToInt32(value));
      break;
    case kBufferU32:
    case kBufferS32:
      out.bits = static_cast<uint32_t>(ValueToInt32(value));
      break;
    case kBufferF16:
      out.bits = FloatToHalf(static_cast<float>(ValueToReal(value)));
      break;
    case kBufferF32:
      out.bits = std::bit_cast<uint32_t>(ValueToFloat(value));
      break;
    case kBufferF64:
      out.bits = std::bit_cast<uint64_t>(ValueToReal(value));
      break;
    case kBufferBool:
      out.bits = ValueToBool(value) ? 1 : 0;
      break;
    case kBufferString:
    case kBufferText: {
      // Only a view of the string is taken, so the value must be used while that string is alive.
      const std::string_view text = ValueToString(value)->view();
      out.text = text.data();
      out.length = static_cast<int32_t>(text.size());
      break;
    }
    case kBufferU64:
      out.bits = static_cast<uint64_t>(ValueToInt64(value));
      break;
    default:
      break;
  }
  return out;
}

ztval BufferValue::ToValue(const BufferValue& value) {
  switch (value.type) {
    case kBufferU8:
    case kBufferBool:
      return MakeInt32Value(static_cast<uint8_t>(value.bits));
    case kBufferS8:
      return MakeInt32Value(static_cast<int8_t>(value.bits));
    case kBufferU16:
      return MakeInt32Value(static_cast<uint16_t>(value.bits));
    case kBufferS16:
      return MakeInt32Value(static_cast<int16_t>(value.bits));
    case kBufferU32: {
      const auto v = static_cast<uint32_t>(value.bits);
      // From 0x7FFFFFFF up the result is a 64-bit integer, so 0xFFFFFFFF comes back as 4294967295
      // and not as -1.
      return v <= 0x7FFFFFFEu ? MakeInt32Value(static_cast<int32_t>(v)) : MakeInt64Value(v);
    }
    case kBufferS32:
      return MakeInt32Value(static_cast<int32_t>(static_cast<uint32_t>(value.bits)));
    case kBufferF16:
      return MakeRealValue(HalfToFloat(static_cast<uint16_t>(value.bits)));
    case kBufferF32:
      return MakeRealValue(std::bit_cast<float>(static_cast<uint32_t>(value.bits)));
    case kBufferF64:
      return MakeRealValue(std::bit_cast<double>(value.bits));
    case kBufferString:
    case kBufferText:
      // A negative length counts as empty; converted directly to size_t it would become huge.
      return MakeStringValueFromView(value.text, static_cast<size_t>(std::max(value.length, 0)));
    case kBufferU64:
      // The bits are read as signed, so values from 2 to the power 63 up come back negative.
      return MakeInt64Value(static_cast<int64_t>(value.bits));
    default:
      return kUndefinedValue;
  }
}

// ---- The copy rule

int32_t CopyBytesIntoBuffer(IBuffer* buffer, const uint8_t* source, int32_t source_length, int32_t source_offset,
                            int32_t size, int32_t dest_offset, bool grow, bool dest_wraps, bool source_wraps) {
  // An empty source has to be turned away here, because settling the offset divides by its length
  // or clamps to its last byte.
  if (buffer == nullptr || source == nullptr || source_length <= 0) return -1;
  int64_t from = source_offset;
  int64_t count = size;
  SettleSource(source_length, &from, &count, source_wraps);
  int64_t to = dest_offset;
  if (grow && buffer->type == kBufferGrow) {
    to = std::max<int64_t>(to, 0);
    // Nothing to copy grows nothing.
    if (count > 0 && to + count > buffer->size) {
      // The resize takes a 32-bit size, so a larger end is refused before anything changes.
      if (to + count > 0x7FFFFFFF) return -1;
      buffer->Resize(static_cast<int32_t>(to + count));
    }
    // A growing copy runs past the old end instead of returning to the start, even if wrapping was
    // asked for.
    dest_wraps = false;
  } else if (buffer->size == 0) {
    return -1;
  }
  // The target is built after any resize, so it carries the buffer's current data and size.
  return CopyInto({buffer->data, buffer->size, buffer}, source, source_length, from, count, to, dest_wraps,
                  source_wraps);
}

// Works like the buffer copy but with a fixed block: nothing grows and no used size is tracked.
int32_t CopyBytesIntoMemory(uint8_t* dest, int32_t dest_length, const uint8_t* source, int32_t source_length,
                            int32_t source_offset, int32_t size, int32_t dest_offset, bool dest_wraps,
                            bool source_wraps) {
  if (dest == nullptr || dest_length <= 0 || source == nullptr || source_length <= 0) return -1;
  int64_t from = source_offset;
  int64_t count = size;
  SettleSource(source_length, &from, &count, source_wraps);
  return CopyInto({dest, dest_length, nullptr}, source, source_length, from, count, dest_offset, dest_wraps,
                  source_wraps);
}

}  // namespace zt
