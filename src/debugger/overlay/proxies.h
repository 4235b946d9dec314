// Value proxies: between a gadget and one bound value, they resolve it, convert it to what the control
// edits and write the edited value back through the reference. Private to debugger/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ztval.h"

namespace zt {

// What every proxy kind shares: the bound value (rooted while the proxy lives), and copy and paste keyed
// by the bound value's reference text.
class DBGProxyBase {
 public:
  explicit DBGProxyBase(ztval bound);
  virtual ~DBGProxyBase();
  DBGProxyBase(const DBGProxyBase&) = delete;
  DBGProxyBase& operator=(const DBGProxyBase&) = delete;

  // Stores the resolved value, unconverted, as the own property of `object` named by the reference text.
  void CopyInto(ztval object) const;
  // Writes `value` unconverted through the bound value when `key` is its reference text.
  bool PasteFrom(std::string_view key, ztval value) const;
  ztval bound() const { return bound_; }

 private:
  ztval bound_;
};

template <class T>
class DBGProxy : public DBGProxyBase {
 public:
  using DBGProxyBase::DBGProxyBase;
  // False leaves `out` as it was.
  virtual bool Read(T& out) const = 0;
  virtual bool Write(const T& value) const = 0;
};

class BoolProxy final : public DBGProxy<bool> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(bool& out) const override;
  bool Write(const bool& value) const override;
};

class IntProxy final : public DBGProxy<int32_t> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(int32_t& out) const override;
  bool Write(const int32_t& value) const override;
};

// Packed colours: bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha.
class ColourProxy final : public DBGProxy<uint32_t> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(uint32_t& out) const override;
  bool Write(const uint32_t& value) const override;
};

class FloatProxy final : public DBGProxy<float> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(float& out) const override;
  bool Write(const float& value) const override;
};

// Text proxies read any value as its text; they differ in what they write.
class StringProxy : public DBGProxy<std::string> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(std::string& out) const override;
  bool Write(const std::string& value) const override;
};

// Writes the text as an int32 when the whole text parses ("0x" for hexadecimal), else nothing.
class IntStringProxy final : public StringProxy {
 public:
  using StringProxy::StringProxy;
  bool Write(const std::string& value) const override;
};

// Writes the text as a real when the whole text parses, else nothing.
class DoubleStringProxy final : public StringProxy {
 public:
  using StringProxy::StringProxy;
  bool Write(const std::string& value) const override;
};

// A sprite: its asset object, or a numeric index (deprecated; noticed at each read). Reads the index of a
// sprite of the table, or -1 for none.
class SpriteAssetRefProxy final : public DBGProxy<int32_t> {
 public:
  using DBGProxy::DBGProxy;
  bool Read(int32_t& out) const override;
  bool Write(const int32_t& value) const override;
};

// Float to int conversions of the controls: NaN 0, out of range saturated.
int32_t SaturatingInt32(double v);

}  // namespace zt
