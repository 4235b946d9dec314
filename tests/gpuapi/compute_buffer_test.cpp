// ComputeBuffer on lavapipe: the initial mapping, staged writes and reads, byte buffers, and the refusals of
// bad sizes, offsets and states; without a device, the refusal to make one.
#include <cmath>
#include <cstring>
#include <functional>

#include "files/buffer.h"
#include "gpuapi/compute_test_support.h"

namespace zt::testing {
namespace {

// Drives ComputeBuffer the way a script does, through its constructor, properties and named
// methods. Thrown gives an error's text, or nullopt when the call succeeds, so refusals compare as
// plain strings. A buffer's first write goes into its initial mapping and later ones are staged,
// which makes the order of the calls within a test part of what it checks.
class ComputeBufferTest : public ComputeOnDevice {
 protected:
  // The size travels as a real because that is how a script passes numbers; the flags follow in
  // the constructor's order, readable before mutable.
  static ztval Buffer(int64_t size, bool readable, bool mutable_) {
    return New("ComputeBuffer", {MakeRealValue(static_cast<double>(size)), MakeBoolValue(readable),
                                 MakeBoolValue(mutable_)});
  }
  // A 16-byte byte buffer holding 1, 2 … 16.
  static int32_t CountingBytes() {
    const int32_t id = BufferTable::Create(16, 1, 1);
    // The byte at offset k holds k + 1, so a copied range shows where it was cut: 4, 5, 6 can only
    // come from offset 3.
    for (int32_t i = 0; i < 16; ++i) GetBuffer(id)->data[i] = static_cast<uint8_t>(i + 1);
    return id;
  }
};

TEST_F(ComputeBufferTest, ABufferMadeWithOnlyASizeTakesOneWriteAndNoRead) {
  const ztval buffer = New("ComputeBuffer", {Real(16)});
  EXPECT_EQ(ValueToInt64(Get(buffer, "size")), 16);
  EXPECT_FALSE(ValueToBool(Get(buffer, "isReadable")));
  EXPECT_FALSE(ValueToBool(Get(buffer, "isMutable")));
  // Success here although isMutable is false: the flag limits the writes after the first, so the
  // same call is refused the second time.
  EXPECT_EQ(Thrown([&] { Call(buffer, "fromFloatArray", {Numbers({1, 2, 3, 4})}); }), std::nullopt);
  EXPECT_EQ(Thrown([&] { Call(buffer, "fromFloatArray", {Numbers({1, 2, 3, 4})}); }), "ComputeBuffer is not mutable!");
  EXPECT_EQ(Thrown([&] { Call(buffer, "toFloatArray"); }), "ComputeBuffer is not readable!");
}

TEST_F(ComputeBufferTest, WritesReachTheGpuAndReadsCutTheAskedBytes) {
  const ztval buffer = Buffer(16, true, true);
  // Never written: zeros, read without a copy.
  EXPECT_EQ(Reals(Call(buffer, "toIntArray")), (std::vector<double>{0, 0, 0, 0}));
  // The first write lands in the initial mapping: elements 1 to 3 at byte 0, the rest stays zero.
  Call(buffer, "fromIntArray", {Numbers({1, 2, 3, 4}), Real(1), Real(3)});
  // Array offset 1 and count 3 pick 2, 3, 4 from the four numbers. The count left out of this read
  // means the whole buffer, 16 / 4 = 4 elements.
  EXPECT_EQ(Reals(Call(buffer, "toIntArray")), (std::vector<double>{2, 3, 4, 0}));
  // Staged writes go through the write staging buffer.
  Call(buffer, "fromFloatArray", {Numbers({0.5, -2.25}), Real(0), Real(2), Real(8)});
  // The count is in elements and the buffer offset in bytes: 2 floats at byte 8 are bytes 8 to 15.
  EXPECT_EQ(Reals(Call(buffer, "toFloatArray", {Real(2), Real(8)})), (std::vector<double>{0.5, -2.25}));
  // The staged write at byte 8 left the first word as it was.
  EXPECT_EQ(Reals(Call(buffer, "toIntArray", {Real(1)})), (std::vector<double>{2}));
  // A count of zero is not a missing count: it reads nothing instead of the whole buffer.
  EXPECT_EQ(Reals(Call(buffer, "toIntArray", {Real(0)})), (std::vector<double>{}));
  // Byte buffers, with reads off 4-byte steps cut from the enclosing aligned copy.
  const int32_t bytes = CountingBytes();
  Call(buffer, "fromBuffer", {MakeInt32Value(bytes)});
  const int32_t into = BufferTable::Create(16, 1, 1);
  // Byte buffer offset 0, size 5, source offset 3: bytes 3 to 7 hold 4 to 8, and the aligned range
  // around them is bytes 0 to 7.
  Call(buffer, "toBuffer", {MakeInt32Value(into), Real(0), Real(5), Real(3)});
  // Takes one byte more than was transferred, to show that the copy stops after the fifth.
  const std::vector<uint8_t> got(GetBuffer(into)->data, GetBuffer(into)->data + 6);
  EXPECT_EQ(got, (std::vector<uint8_t>{4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(GetBuffer(into)->used_size, 5u);
  // The used size follows the transferred size only.
  const int32_t second = BufferTable::Create(16, 1, 1);
  Call(buffer, "toBuffer", {MakeInt32Value(second), Real(8), Real(4)});
  // Four bytes placed at offset 8 end at byte 12, yet the used size becomes 4.
  EXPECT_EQ(GetBuffer(second)->used_size, 4u);
  EXPECT_EQ(std::memcmp(GetBuffer(second)->data + 8, GetBuffer(bytes)->data, 4), 0);
}

TEST_F(ComputeBufferTest, RefusalsNameTheirNumbers) {
  const ztval buffer = Buffer(16, true, true);
  const ztval four = Numbers({1, 2, 3, 4});
  const int32_t bytes = CountingBytes();
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  // Counts are checked after conversion to bytes: -1 element is reported as -4, and 2 elements at
  // byte 12 end at 20, past 16. A defaulted count is the full length and does not shrink by the
  // offset, so 1 + 4 exceeds 4. For 4e18 elements the byte size would be 1.6e19, beyond 64 signed
  // bits, and it stops at the largest such value instead of wrapping to one that might pass.
  const Case cases[] = {
      {"count defaults to the whole length", [&] { Call(buffer, "fromIntArray", {four, Real(1)}); },
       "Given array offset 1 and count 4 exceeds array's length 4!"},
      {"negative array offset", [&] { Call(buffer, "fromIntArray", {four, Real(-1)}); },
       "Array offset cannot be a negative number but -1 was given!"},
      {"negative count", [&] { Call(buffer, "fromIntArray", {four, Real(0), Real(-2)}); },
       "Count cannot be a negative number but -2 was given!"},
      {"count as bytes", [&] { Call(buffer, "toIntArray", {Real(-1)}); },
       "Size cannot be a negative number but -4 was given!"},
      {"read past the end", [&] { Call(buffer, "toIntArray", {Real(2), Real(12)}); },
       "Buffer offset 12 and size 8 exceeds buffer's size 16!"},
      {"negative read offset", [&] { Call(buffer, "toIntArray", {Real(1), Real(-4)}); },
       "Buffer offset cannot be a negative number but -4 was given!"},
      {"write past the end", [&] { Call(buffer, "fromIntArray", {four, Real(0), Real(4), Real(4)}); },
       "Buffer offset 4 and size 16 exceeds buffer's size 16!"},
      {"byte buffer size defaults to the whole buffer", [&] { Call(buffer, "fromBuffer", {MakeInt32Value(bytes), Real(4)}); },
       "Given buffer offset 4 and size 16 exceeds buffer's size 16!"},
      {"toBuffer past the byte buffer", [&] { Call(buffer, "toBuffer", {MakeInt32Value(bytes), Real(4)}); },
       "Given offset 4 and size 16 exceeds buffer's size 16!"},
      {"no such byte buffer", [&] { Call(buffer, "fromBuffer", {MakeInt32Value(999)}); }, "Given buffer does not exist!"},
      {"huge count", [&] { Call(buffer, "toIntArray", {Real(4e18)}); },
       "Buffer offset 0 and size 9223372036854775807 exceeds buffer's size 16!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A call that throws nothing gives nullopt, which equals no message, so a missing refusal
    // fails too.
    EXPECT_EQ(Thrown(c.call), c.message);
  }
  // A failed check changes nothing.
  EXPECT_EQ(Reals(Call(buffer, "toIntArray")), (std::vector<double>{0, 0, 0, 0}));
  // An element that does not convert raises its own error, unwrapped, before anything is written.
  const std::optional<std::string> element = Thrown([&] {
    // The first element converts and the second does not; the zeros read back below show that not
    // even the first was stored.
    Call(buffer, "fromFloatArray", {Keep(NewZTLArrayFromValues(std::vector<ztval>{Real(1), kUndefinedValue}.data(), 2)->ToValue())});
  });
  ASSERT_TRUE(element.has_value());
  EXPECT_EQ(element->find("argument"), std::string::npos) << *element;
  EXPECT_EQ(Reals(Call(buffer, "toIntArray")), (std::vector<double>{0, 0, 0, 0}));
  // Staged writes move whole words; the first write, into the mapping, need not.
  Call(buffer, "fromBuffer", {MakeInt32Value(bytes), Real(0), Real(3), Real(1)});
  // The 3-byte write just above used up the initial mapping, so this one is staged. Its size is a
  // multiple of 4 but its offset is not; the next case has it the other way round.
  EXPECT_EQ(Thrown([&] { Call(buffer, "fromBuffer", {MakeInt32Value(bytes), Real(0), Real(4), Real(2)}); }),
            "ComputeBuffer offset 2 and size 4 must be multiples of 4!");
  EXPECT_EQ(Thrown([&] { Call(buffer, "fromBuffer", {MakeInt32Value(bytes), Real(0), Real(3)}); }),
            "ComputeBuffer offset 0 and size 3 must be multiples of 4!");
  const int32_t into = BufferTable::Create(16, 1, 1);
  Call(buffer, "toBuffer", {MakeInt32Value(into), Real(0), Real(4)});
  // Byte 0 was never written and bytes 1 to 3 come from the unaligned first write, so the two
  // refused writes left no trace.
  EXPECT_EQ((std::vector<uint8_t>(GetBuffer(into)->data, GetBuffer(into)->data + 4)),
            (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(ComputeBufferTest, HostileSizesAreRefusedBeforeTheDevice) {
  struct Case {
    double size;
    // Null where the text depends on the device's limit; then only the start and the fixed part of
    // the message are compared.
    const char* message;
  };
  // The multiple-of-4 check comes before the sign check: -1 fails the first, while -4 passes it
  // and is refused as negative.
  const Case cases[] = {
      {6, "ComputeBuffer size must be a multiple of 4 but 6 was given!"},
      {-1, "ComputeBuffer size must be a multiple of 4 but -1 was given!"},
      {4611686018427387904.0, nullptr},  // 2^62: past the device's largest buffer
      {-4, "Size cannot be a negative number but -4 was given!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::optional<std::string> thrown = Thrown([&] { New("ComputeBuffer", {Real(c.size), MakeBoolValue(true)}); });
    ASSERT_TRUE(thrown.has_value());
    if (c.message != nullptr) {
      EXPECT_EQ(*thrown, c.message);
    } else {
      EXPECT_EQ(thrown->rfind("ComputeBuffer size ", 0), 0u) << *thrown;
      EXPECT_NE(thrown->find("exceeds the device's largest buffer"), std::string::npos) << *thrown;
    }
  }
  // NaN converts to 0: an empty buffer, whose reads and writes are empty.
  const ztval empty = New("ComputeBuffer", {Real(std::nan("")), MakeBoolValue(true), MakeBoolValue(true)});
  EXPECT_EQ(ValueToInt64(Get(empty, "size")), 0);
  EXPECT_EQ(Reals(Call(empty, "toFloatArray")), (std::vector<double>{}));
  Call(empty, "fromFloatArray", {Numbers({})});
}

TEST_F(ComputeBufferTest, ALargeArrayRoundTrips) {
  constexpr int kCount = 1'000'000;
  std::vector<double> values(kCount);
  // Values run from -1000 to 1000 and repeat every 2001 elements, so negative numbers are covered
  // and a shifted block would show.
  for (int i = 0; i < kCount; ++i) values[i] = (i % 2001) - 1000;
  const ztval buffer = Buffer(kCount * 4, true, true);
  Call(buffer, "fromIntArray", {Numbers(values)});
  // The first write filled the initial mapping; this one sends the same 4,000,000 bytes through
  // staging, with offset and count spelled out.
  Call(buffer, "fromIntArray", {Numbers(values), Real(0), Real(kCount)});
  EXPECT_EQ(Reals(Call(buffer, "toIntArray")), values);
}

TEST_F(ComputeBufferTest, DestroyKeepsTheSizeAndRefusesTransfers) {
  // Readable and mutable, so the refusals after destroy cannot come from the flags.
  const ztval buffer = Buffer(16, true, true);
  Call(buffer, "fromIntArray", {Numbers({1, 2, 3, 4})});
  Call(buffer, "destroy");
  EXPECT_EQ(ValueToInt64(Get(buffer, "size")), 16);
  EXPECT_TRUE(Thrown([&] { Call(buffer, "fromIntArray", {Numbers({1, 2, 3, 4})}); }).has_value());
  EXPECT_TRUE(Thrown([&] { Call(buffer, "toIntArray"); }).has_value());
}

TEST_F(ComputeBufferTest, TheClassIsOnlyConstructed) {
  EXPECT_EQ(Thrown([&] { CallBuiltin("ComputeBuffer", {Real(16)}); }), "cannot call class as a function");
  EXPECT_EQ(Thrown([&] { CallBuiltin("ComputeShader", {Text("fn main() {}")}); }), "cannot call class as a function");
  // A receiver of another class.
  EXPECT_EQ(Thrown([&] {
              QXObjectBase* prototype = ValueAsObject(ComputeVM::Global("[[ComputeBuffer]]"));
              // Takes the method from the prototype so that it can be called on a plain object,
              // which has no destroy of its own.
              const ztval destroy = prototype->Get(InternName("destroy"));
              const ztval plain = Keep(MakeObjectValue(NewPlainObject()));
              JS_CallObject(ValueAsObject(plain), ValueAsObject(destroy), 0, nullptr);
            }),
            "Not a ComputeBuffer!");
}

// A plain TEST without the device fixture: the arguments are ones the constructors could otherwise
// take, so the missing device is what refuses them.
TEST(ComputeWithoutDevice, ConstructorsNeedAGraphicsDevice) {
  ComputeVM vm;
  EXPECT_EQ(ComputeVM::Thrown([&] { ComputeVM::New("ComputeBuffer", {MakeRealValue(16)}); }),
            "GPU access needs a graphics device!");
  EXPECT_EQ(ComputeVM::Thrown([&] { ComputeVM::New("ComputeShader", {ComputeVM::Text("fn main() {}")}); }),
            "GPU access needs a graphics device!");
}

}  // namespace
}  // namespace zt::testing
