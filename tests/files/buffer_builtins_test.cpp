// The buffer builtins as scripts call them, over a save area and a bundle of their own: the table, the
// errors they raise, files, async saves and loads with their events, copies, compression and the used size.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "files/buffer.h"
#include "files_test_support.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sandbox.h"
#include "shell/shell.h"
#include "stdlib/ds_structures.h"

namespace zt::testing_files {
namespace {
namespace fs = std::filesystem;

// The fired events, as "subtype id status error".
std::vector<std::string>* g_events = nullptr;

// Runs the builtins by name, as a script would, and collects the events that polling fires.
// RecordEvent is static so that it can be handed to PollAsyncHandlers as a plain callback; it
// therefore reaches the current test's events_ through g_events, which is set only between SetUp
// and TearDown.
class BufferBuiltinsTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    RegisterBuiltinFamily(kBufferFamily);
    RegisterBuiltinFamily(kBufferTailFamily);
    g_events = &events_;
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    // The payload is read through async_load, as a script's event code would read it, so this
    // works only while an event is being fired.
    const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(async_load()));
    std::string line = std::to_string(subtype);
    for (const char* key : {"id", "status", "error"}) {
      // A key the payload lacks is recorded as "?", which keeps it apart from a value of 0: a
      // payload with only id 0 and status 1 gives "68 0 1 ?" for subtype 68.
      const std::optional<ztval> value = map ? map->FindValue(key) : std::nullopt;
      line += " " + (value ? std::to_string(static_cast<int64_t>(RealOf(*value))) : std::string("?"));
    }
    g_events->push_back(line);
  }
  void TearDown() override {
    // Cleared first, so that nothing the base class does while tearing down can reach events_
    // through it.
    g_events = nullptr;
    FilesTest::TearDown();
  }

  static ztval I(double v) { return MakeRealValue(v); }
  static int32_t Int(ztval v) { return ValueToInt32(v); }
  int32_t Create(int32_t size, int32_t type, int32_t alignment = 1) {
    return Int(Call("buffer_create", {I(size), I(type), I(alignment)}));
  }
  // Copies the whole allocation, not just the used part, so untouched bytes show up as zeros in
  // the expected lists. The id must name a live buffer, since the pointer is not checked.
  std::vector<uint8_t> Bytes(int32_t id) {
    const IBuffer* buffer = GetBuffer(id);
    return {buffer->data, buffer->data + buffer->size};
  }
  // Pokes at absolute offsets from 0, which raises the used size to cover the bytes: ten bytes in
  // a buffer of 16 leave a used size of 10, and the save tests depend on that.
  void Fill(int32_t id, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) Call("buffer_poke", {I(id), I(i), I(kBufferU8), I(bytes[i])});
  }

  std::vector<std::string> events_;
};

TEST_F(BufferBuiltinsTest, IdsReuseTheLowestFreeSlot) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(Create(4, kBufferFixed));
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2}));
  // Frees a slot below two taken ones, so the next id shows whether the gap is filled (0) or the
  // table is extended (3).
  Call("buffer_delete", {I(0)});
  EXPECT_FALSE(Bool(Call("buffer_exists", {I(0)})));
  EXPECT_EQ(Create(4, kBufferFixed), 0);
  // Ids 0 to 2 are taken again, so 29 more buffers fill the 32 slots exactly. The one after that
  // gets id 32 and doubles the table.
  for (int i = 3; i < 32; ++i) Create(1, kBufferGrow);
  EXPECT_EQ(BufferTable::Capacity(), 32);
  EXPECT_EQ(Create(1, kBufferGrow), 32);
  EXPECT_EQ(BufferTable::Capacity(), 64);
  // Deleting an id that names no buffer is accepted quietly; a script error here would escape and
  // fail the test.
  Call("buffer_delete", {I(99)});
}

TEST_F(BufferBuiltinsTest, MisuseRaisesItsText) {
  const int32_t fixed = Create(2, kBufferFixed);
  // A second buffer is needed for the strided rows: copying a buffer onto itself has an error of
  // its own, and these rows are after the size and count errors.
  const int32_t other = Create(2, kBufferFixed);
  // Each row holds the builtin's name, then its arguments, then the full text it must raise.
  const std::pair<std::vector<ztval>, const char*> rows[] = {
      {{Str("buffer_create"), I(-1), I(kBufferGrow), I(1)}, "buffer_create: Illegal size -1"},
      {{Str("buffer_create"), I(4), I(kBufferGrow), I(0)}, "buffer_create: Illegal alignment size 0"},
      {{Str("buffer_create"), I(4), I(kBufferGrow), I(1025)}, "buffer_create: Illegal alignment size 1025"},
      {{Str("buffer_create"), I(0), I(kBufferWrap), I(1)}, "buffer_create: Illegal size 0"},
      {{Str("buffer_create"), I(4), I(9), I(1)},
       "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
      {{Str("buffer_get_size"), I(99)}, "Illegal Buffer Index 99"},
      {{Str("buffer_read"), I(fixed), I(0)}, "Attempting to read from outside the buffer, returning 0"},
      {{Str("buffer_copy"), I(fixed), I(0), I(1), I(fixed), I(0)}, "Source and Destination buffers can't be the same"},
      {{Str("buffer_copy"), I(77), I(0), I(1), I(fixed), I(0)}, "Illegal Source Buffer Index 77"},
      {{Str("buffer_copy"), I(fixed), I(0), I(1), I(78), I(0)}, "Illegal Destination Buffer Index 78"},
      {{Str("buffer_copy_stride"), I(fixed), I(0), I(-1), I(1), I(1), I(other), I(0), I(1)},
       "Size cannot be a negative number"},
      {{Str("buffer_copy_stride"), I(fixed), I(0), I(1), I(1), I(-1), I(other), I(0), I(1)},
       "Count cannot be a negative number"},
      {{Str("buffer_set_used_size"), I(fixed), I(-2)}, "Illegal size passed to buffer_set_used_size -2"},
      {{Str("buffer_resize"), I(fixed), I(-2)}, "buffer_resize: Illegal size -2"},
      {{Str("buffer_async_group_end")}, "no matching buffer_group_begin"},
      {{Str("buffer_async_group_begin"), Str("a b")}, "Group name should not contain whitespace or slash characters."},
      {{Str("buffer_async_group_begin"), Str("a/b")}, "Group name should not contain whitespace or slash characters."},
  };
  for (const auto& [words, text] : rows) {
    const std::string name = Text(words[0]);
    SCOPED_TRACE(name);
    EXPECT_EQ(Raised(name.c_str(), {words.begin() + 1, words.end()}), text);
  }
  // Unlike buffer_get_size, these two answer -1 for an unknown id instead of raising.
  EXPECT_EQ(Int(Call("buffer_get_type", {I(99)})), -1);
  EXPECT_EQ(Int(Call("buffer_get_alignment", {I(99)})), -1);
}

TEST_F(BufferBuiltinsTest, AlignmentsAndTheUsedSize) {
  EXPECT_EQ(Int(Call("buffer_get_alignment", {I(Create(0, kBufferGrow, 512))})), 1) << "512 acts as 1";
  // An alignment that is not a power of two is rounded up to the next one, so 3 becomes 4.
  EXPECT_EQ(Int(Call("buffer_get_alignment", {I(Create(0, kBufferGrow, 3))})), 4);
  const int32_t id = Create(8, kBufferFixed);
  EXPECT_EQ(Int(Call("buffer_sizeof", {I(kBufferF16)})), 2);
  // A string has no fixed width, so its size is reported as 0.
  EXPECT_EQ(Int(Call("buffer_sizeof", {I(kBufferString)})), 0);
  // A four-byte write from position 0 brings the used size to 4, the floor for the next call.
  Call("buffer_write", {I(id), I(kBufferU32), I(7)});
  Call("buffer_set_used_size", {I(id), I(2)});
  EXPECT_EQ(Int(Call("buffer_get_used_size", {I(id)})), 4) << "never lowered";
  // A request above the buffer's size is cut to it, so 100 becomes 8.
  Call("buffer_set_used_size", {I(id), I(100)});
  EXPECT_EQ(Int(Call("buffer_get_used_size", {I(id)})), 8);
  // Position 8 is one past the last byte of a buffer that cannot grow. The three accesses there
  // fail in three ways: reading raises, peeking gives undefined, and writing returns an error
  // code.
  Call("buffer_seek", {I(id), I(kBufferSeekStart), I(8)});
  EXPECT_EQ(Raised("buffer_read", {I(id), I(kBufferU8)}), "Attempting to read from outside the buffer, returning 0");
  EXPECT_EQ(Call("buffer_peek", {I(id), I(8), I(kBufferU8)}), kUndefinedValue);
  EXPECT_EQ(Int(Call("buffer_write", {I(id), I(kBufferU8), I(1)})), kBufferErrorOutOfSpace);
}

// Items of 2 bytes every 3 from a fixed source of 7 bytes: the third item's second byte is outside.
TEST_F(BufferBuiltinsTest, StridedCopiesStopAtTheFirstByteOutside) {
  const int32_t source = Create(7, kBufferFixed);
  Fill(source, {1, 2, 3, 4, 5, 6, 7});
  const int32_t dest = Create(8, kBufferFixed);
  // The arguments are source, offset, item size, stride and count, then destination, offset and
  // stride. Items start at source bytes 1, 4 and 7; the last valid index is 6, so only {2, 3} and
  // {5, 6} are copied although five items were asked for.
  Call("buffer_copy_stride", {I(source), I(1), I(2), I(3), I(5), I(dest), I(0), I(2)});
  EXPECT_EQ(Bytes(dest), (std::vector<uint8_t>{2, 3, 5, 6, 0, 0, 0, 0}));
  EXPECT_EQ(Int(Call("buffer_get_used_size", {I(dest)})), 4);
  const int32_t grow = Create(1, kBufferGrow);
  // The offset -7 ends up at byte 0 of the seven, so the items are bytes 0, 2 and 4, holding 1, 3
  // and 5. They go to 0, 4 and 8, which takes the one-byte destination to 9 bytes.
  Call("buffer_copy_stride", {I(source), I(-7), I(1), I(2), I(3), I(grow), I(0), I(4)});
  EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 5})) << "grown first";
  const int32_t empty = Create(0, kBufferGrow);
  // An empty source with a negative offset has no byte to start from; the call only has to return
  // without raising.
  Call("buffer_copy_stride", {I(empty), I(-1), I(1), I(1), I(1), I(dest), I(0), I(1)});
  // Between two wrap buffers nothing ends the copy: item k goes from byte k mod 4 to byte k mod 6, and the
  // last of 2^31 - 1 items decide each byte (worked out by python3).
  const int32_t ring = Create(4, kBufferWrap);
  Fill(ring, {1, 2, 3, 4});
  const int32_t wrapped = Create(6, kBufferWrap);
  // The last item is k = 2^31 - 2, where k mod 4 is 2 and k mod 6 is 0, so byte 0 ends up as 3.
  // Stepping back, k - 1 puts 2 in byte 5, k - 2 puts 1 in byte 4, and so on down to byte 1.
  Call("buffer_copy_stride", {I(ring), I(0), I(1), I(1), I(INT_MAX), I(wrapped), I(0), I(1)});
  EXPECT_EQ(Bytes(wrapped), (std::vector<uint8_t>{3, 2, 3, 4, 1, 2}));
}

TEST_F(BufferBuiltinsTest, CompressionKeepsTheSourcesKind) {
  const int32_t fast = Create(64, kBufferFast);
  for (int i = 0; i < 64; ++i) Call("buffer_write", {I(fast), I(kBufferU8), I(i % 4)});
  const int32_t packed = Int(Call("buffer_compress", {I(fast), I(0), I(-1)}));
  // A negative id means failure. The assertion stops the test here, because the calls below need a
  // real buffer.
  ASSERT_GE(packed, 0);
  EXPECT_EQ(Int(Call("buffer_get_type", {I(packed)})), kBufferFast);
  // For a fast source the result's position is left at its end; the fixed source below gets a
  // result positioned at 0.
  EXPECT_EQ(Int(Call("buffer_tell", {I(packed)})), Int(Call("buffer_get_size", {I(packed)})));
  const int32_t unpacked = Int(Call("buffer_decompress", {I(packed)}));
  ASSERT_GE(unpacked, 0);
  EXPECT_EQ(Bytes(unpacked), Bytes(fast));

  const int32_t fixed = Create(16, kBufferFixed, 4);
  // With an alignment of 4, each two-byte value starts on a four-byte boundary and the gap stays
  // zero. The bytes are 02 01 00 00, repeated, and the base64 check below covers the first four.
  Call("buffer_fill", {I(fixed), I(0), I(kBufferU16), I(0x0102), I(-1)});
  const int32_t fixed_packed = Int(Call("buffer_compress", {I(fixed), I(0), I(-1)}));
  EXPECT_EQ(Int(Call("buffer_get_type", {I(fixed_packed)})), kBufferFixed);
  EXPECT_EQ(Int(Call("buffer_get_alignment", {I(fixed_packed)})), 4);
  EXPECT_EQ(Int(Call("buffer_tell", {I(fixed_packed)})), 0);
  EXPECT_EQ(Int(Call("buffer_compress", {I(Create(4, kBufferFixed)), I(0), I(-1)})), -1) << "nothing used";
  // The buffer holds plain filled values, not compressed data, so there is nothing to unpack and
  // the answer is -1.
  EXPECT_EQ(Int(Call("buffer_decompress", {I(fixed)})), -1);
  EXPECT_EQ(Text(Call("buffer_base64_encode", {I(fixed), I(0), I(4)})), "AgEAAA==");
  EXPECT_EQ(Text(Call("buffer_md5", {I(fixed), I(0), I(0)})), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(BufferBuiltinsTest, FilesSaveAndLoadThroughTheSaveArea) {
  const int32_t id = Create(16, kBufferFixed);
  Fill(id, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  // The offset 20 lies beyond the ten used bytes and is pulled back to the last of them, so a
  // single byte is written even though five were asked for.
  Call("buffer_save_ext", {I(id), Str("tenth.bin"), I(20), I(5)});
  EXPECT_EQ(Read(Save("tenth.bin")), "9");
  // A size of -1 means up to the end of the used bytes, not of the 16 allocated ones: offset 2
  // gives eight bytes.
  Call("buffer_save_ext", {I(id), Str("tail.bin"), I(2), I(-1)});
  EXPECT_EQ(Read(Save("tail.bin")), "23456789");
  // Nothing in this buffer has been used, so the file is created but has no content.
  Call("buffer_save", {I(Create(4, kBufferFixed)), Str("empty.bin")});
  EXPECT_EQ(Read(Save("empty.bin")), "");

  // Only the bundle has this file, so the load has to find it there rather than in the save area.
  Write(Bundle("level.bin"), "bundled bytes");
  const int32_t loaded = Int(Call("buffer_load", {Str("level.bin")}));
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Int(Call("buffer_get_type", {I(loaded)})), kBufferGrow);
  EXPECT_EQ(Int(Call("buffer_get_size", {I(loaded)})), 13);
  EXPECT_EQ(Int(Call("buffer_get_used_size", {I(loaded)})), 13);
  EXPECT_EQ(Int(Call("buffer_tell", {I(loaded)})), 0);
  EXPECT_EQ(Int(Call("buffer_load", {Str("missing.bin")})), -1);
  EXPECT_EQ(Int(Call("buffer_load", {Str("https://example.com/level.bin")})), -1);
  const int32_t small = Create(4, kBufferFixed);
  // Reads from file offset 8, "bytes", into the buffer from offset 1. Three bytes fit in the fixed
  // buffer, so the text is cut to "byt" and byte 0 is left alone.
  Call("buffer_load_partial", {I(small), Str("level.bin"), I(8), I(-1), I(1)});
  EXPECT_EQ(Bytes(small), (std::vector<uint8_t>{0, 'b', 'y', 't'}));
  const int32_t decoded = Int(Call("buffer_base64_decode", {Str("QUJD")}));
  EXPECT_EQ(Bytes(decoded), (std::vector<uint8_t>{'A', 'B', 'C'}));
  EXPECT_EQ(Int(Call("buffer_base64_decode", {Str("")})), -1);
}

TEST_F(BufferBuiltinsTest, AsyncSaveOutsideAGroupFiresOnThePoll) {
  const int32_t id = Create(8, kBufferFixed);
  Fill(id, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  // Offset 6 and size 10 reach past the eight bytes, leaving just the last two to be saved.
  // Without a group the file goes to the "default" folder, and the returned handler is the id the
  // event will carry.
  const int32_t handler = Int(Call("buffer_save_async", {I(id), Str("f.bin"), I(6), I(10)}));
  EXPECT_GT(handler, 0);
  Fill(id, {'X'});
  EXPECT_FALSE(fs::exists(Save("default/f.bin"))) << "the file work waits for the poll";
  PollAsyncHandlers(RecordEvent);
  EXPECT_EQ(Read(Save("default/f.bin")), "gh") << "cut to the buffer";
  EXPECT_EQ(events_, (std::vector<std::string>{"72 " + std::to_string(handler) + " 1 0"}));
}

TEST_F(BufferBuiltinsTest, GroupsCollectOneKindAndReportEveryFile) {
  const int32_t id = Create(4, kBufferFixed);
  Fill(id, {'s', 'a', 'v', 'e'});
  Call("buffer_async_group_begin", {Str("slot1")});
  EXPECT_EQ(Raised("buffer_async_group_begin", {Str("slot2")}), "only one buffer group at a time");
  // Ending an empty group raises but leaves the group open, so the saves below still go into
  // slot1.
  EXPECT_EQ(Raised("buffer_async_group_end", {}), "no content in group to save");
  // Inside a group a save answers -1, since only buffer_async_group_end hands out a handler. This
  // first file also makes it a group of saves, which is why the load after it is refused.
  EXPECT_EQ(Int(Call("buffer_save_async", {I(id), Str("a.bin"), I(0), I(-1)})), -1);
  EXPECT_EQ(Raised("buffer_load_async", {I(id), Str("a.bin"), I(0), I(-1)}),
            "mixing async save and loads in the same group");
  EXPECT_EQ(Int(Call("buffer_save_async", {I(id), Str("b.bin"), I(1), I(2)})), -1);
  fs::create_directories(Save("slot1/bad.bin"));  // a folder in the file's place: that write fails
  EXPECT_EQ(Int(Call("buffer_save_async", {I(id), Str("bad.bin"), I(0), I(-1)})), -1);
  const int32_t handler = Int(Call("buffer_async_group_end", {}));
  PollAsyncHandlers(RecordEvent);
  EXPECT_EQ(Read(Save("slot1/a.bin")), "save");
  EXPECT_EQ(Read(Save("slot1/b.bin")), "av");
  // The whole group fires one event. Its status is 0 because one of the three writes failed,
  // although the other two files were written.
  EXPECT_EQ(events_, (std::vector<std::string>{"72 " + std::to_string(handler) + " 0 0"}));
}

TEST_F(BufferBuiltinsTest, LoadsPinTheirBufferUntilTheEvent) {
  Write(Save("default/data.bin"), "abcdef");
  const int32_t fixed = Create(4, kBufferFixed);
  const int32_t grow = Create(1, kBufferGrow);
  // The offset counts in the buffer, not the file: byte 0 stays zero and the file's first three
  // bytes fill the rest. The growing buffer below starts at 2 and extends to 6 bytes to take four.
  Call("buffer_load_async", {I(fixed), Str("data.bin"), I(1), I(-1)});
  Call("buffer_load_async", {I(grow), Str("data.bin"), I(2), I(4)});
  // A pending load holds a reference to its buffer, so the memory it will fill can be neither
  // deleted nor resized before the poll.
  EXPECT_EQ(Raised("buffer_delete", {I(fixed)}), "Cannot delete buffer, it's in use by 1 others");
  EXPECT_EQ(Raised("buffer_resize", {I(grow), I(9)}), "Cannot resize buffer, it's in use by 1 others");
  PollAsyncHandlers(RecordEvent);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 'a', 'b', 'c'}));
  EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0, 0, 'a', 'b', 'c', 'd'}));
  // Loads outside a group are separate requests, each with its own event.
  EXPECT_EQ(events_.size(), 2u);
  Call("buffer_delete", {I(fixed)});
  EXPECT_FALSE(Bool(Call("buffer_exists", {I(fixed)})));
}

TEST_F(BufferBuiltinsTest, ALoadNeverReachesABufferThatReusedItsId) {
  Write(Save("default/data.bin"), "abc");
  const int32_t id = Create(3, kBufferFixed);
  Call("buffer_load_async", {I(id), Str("data.bin"), I(0), I(-1)});
  // Frees the slot directly, because buffer_delete would refuse while the load holds its
  // reference. The next buffer of the same size then takes over the id.
  BufferTable::Free(id);
  EXPECT_EQ(Create(3, kBufferFixed), id);
  PollAsyncHandlers(RecordEvent);
  EXPECT_EQ(Bytes(id), (std::vector<uint8_t>{0, 0, 0}));
  // The finished load must not release a reference that the new buffer never gave; a count below 0
  // here would mean it did. The log line checked below reports the skipped release instead.
  EXPECT_EQ(GetBuffer(id)->reference_count, 0);
  const std::vector<std::string>& lines = logs_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "5: Attempting to dec buffer ref count on buffer that doesn't exist index: " +
                          std::to_string(id) + "\n"),
            lines.end());
}

// An event's own buffer lives through its event and goes after it; one still pinned then goes on the retry
// before a later poll, once it is unpinned.
TEST_F(BufferBuiltinsTest, AnEventsOwnBufferIsDeletedAfterTheEventEvenWhenPinnedAtFirst) {
  for (const bool pinned : {false, true}) {
    SCOPED_TRACE(pinned ? "pinned" : "free");
    events_.clear();
    const int32_t id = Create(4, kBufferFixed);
    // No "error" key is set, which is why the recorded line ends in "?".
    CDS_Map* payload = NewDSMapSized(2)->SetReal("id", id)->SetReal("status", 1);
    AddAsyncHandler(std::make_unique<BufferOwningAsyncEvent>(68, payload, id));
    // Stands in for a load still using the buffer: any count above 0 holds off its deletion.
    if (pinned) GetBuffer(id)->reference_count = 1;
    // The callback captures nothing, so it takes the buffer's id from the payload rather than from
    // the loop.
    PollAsyncHandlers([](int32_t subtype) {
      RecordEvent(subtype);
      const std::optional<ztval> id = GetCurrentAsyncPayload()->FindValue("id");
      EXPECT_NE(GetBuffer(static_cast<int32_t>(RealOf(*id))), nullptr) << "gone during its event";
    });
    EXPECT_EQ(events_, (std::vector<std::string>{"68 " + std::to_string(id) + " 1 ?"}));
    EXPECT_EQ(GetBuffer(id) != nullptr, pinned);
    EXPECT_EQ(PendingBufferDeletions(), pinned ? 1u : 0u);
    // With the reference still held this retry must leave the buffer alone; in the unpinned round
    // there is nothing left to retry.
    RetryOwnedBufferDeletions();
    EXPECT_EQ(GetBuffer(id) != nullptr, pinned) << "a pinned buffer waits";
    if (pinned) GetBuffer(id)->reference_count = 0;
    RetryOwnedBufferDeletions();
    EXPECT_EQ(GetBuffer(id), nullptr);
    EXPECT_EQ(PendingBufferDeletions(), 0u);
  }
}

TEST_F(BufferBuiltinsTest, LoadGroupsMayNotMixTheBundleAndTheSaveArea) {
  Write(Bundle("one.bin"), "1");
  // A group's name is also its folder in the save area, so the load of "two.bin" finds g/two.bin
  // there, while "one.bin" exists only in the bundle.
  Write(Save("g/two.bin"), "2");
  const int32_t id = Create(1, kBufferGrow);
  Call("buffer_async_group_begin", {Str("g")});
  Call("buffer_load_async", {I(id), Str("one.bin"), I(0), I(-1)});
  Call("buffer_load_async", {I(id), Str("two.bin"), I(0), I(-1)});
  // Both loads use the same buffer, and each takes its own reference. The mix is noticed only when
  // the group ends, so both are held until then.
  EXPECT_EQ(GetBuffer(id)->reference_count, 2);
  EXPECT_EQ(Raised("buffer_async_group_end", {}), "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_EQ(GetBuffer(id)->reference_count, 0) << "the refused group lets its buffers go";
  Call("buffer_delete", {I(id)});
}

TEST_F(BufferBuiltinsTest, TemporaryLocationsStayInTheSaveArea) {
  // The option answers 1 for the known name even when the location is refused. The refusal shows
  // in the write allow list and the one logged error.
  EXPECT_EQ(Int(Call("buffer_async_group_option", {Str("temprloc"), Str(root_.string() + "/elsewhere")})), 1);
  EXPECT_FALSE(LoadSave::WriteAllowList().IsPathAllowed(root_.string() + "/elsewhere/x.bin"));
  EXPECT_EQ(Errors().size(), 1u);
  // A relative location is resolved inside the save area, so writing below it is allowed.
  EXPECT_EQ(Int(Call("buffer_async_group_option", {Str("temprloc"), Str("tmp")})), 1);
  EXPECT_TRUE(LoadSave::WriteAllowList().IsPathAllowed(Save("tmp/x.bin")));
  EXPECT_EQ(Int(Call("buffer_async_group_option", {Str("nonsense"), I(1)})), 0);
  EXPECT_EQ(Int(Call("buffer_async_group_option", {Str("showdialog"), I(1)})), 1);
}

// Negative and huge offsets and sizes on every kind: results, never a fault the sanitizers see.
TEST_F(BufferBuiltinsTest, HostileArgumentsGiveDefinedResults) {
  const double numbers[] = {INT_MIN, -7, -1, 0, 1, 5, 1000, INT_MAX};
  std::vector<int32_t> ids;
  for (const int32_t type : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferFast, kBufferVBuffer}) {
    // An alignment of 4 with a size of 10 puts the end of the buffer off an alignment boundary.
    ids.push_back(Create(10, type, 4));
  }
  ids.push_back(Create(0, kBufferGrow));
  // A script error is an accepted result, so it is swallowed; any other kind of exception still
  // fails the test.
  const auto attempt = [&](const char* name, std::vector<ztval> args) {
    try {
      Call(name, std::move(args));
    } catch (const ZTScriptException&) {
    }
  };
  for (const int32_t id : ids) {
    for (const double a : numbers) {
      for (const double b : numbers) {
        SCOPED_TRACE(std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b));
        // Work the call really asks for (hashing or copying a wrap buffer's bytes round and round) is kept
        // to a megabyte.
        const double bounded = b > 1e6 ? 1e6 : b;
        // Buffers are not reset between rounds, so position, used size and size carry over from
        // earlier calls. Seeking first makes the write and read start from an extreme position.
        attempt("buffer_seek", {I(id), I(kBufferSeekRelative), I(a)});
        attempt("buffer_write", {I(id), I(kBufferU64), I(b)});
        attempt("buffer_read", {I(id), I(kBufferF64)});
        attempt("buffer_peek", {I(id), I(a), I(kBufferString)});
        attempt("buffer_poke", {I(id), I(a), I(kBufferU32), I(b)});
        attempt("buffer_fill", {I(id), I(a), I(kBufferU16), I(3), I(b)});
        attempt("buffer_md5", {I(id), I(a), I(bounded)});
        attempt("buffer_crc32", {I(id), I(a), I(bounded)});
        attempt("buffer_base64_encode", {I(id), I(a), I(b)});
        // Saves before the partial load of the same name, so the load can meet a file whose length
        // came from the same extreme values.
        attempt("buffer_save_ext", {I(id), Str("h.bin"), I(a), I(b)});
        attempt("buffer_load_partial", {I(id), Str("h.bin"), I(a), I(b), I(a)});
        attempt("buffer_base64_decode_ext", {I(id), Str("QUJDRA"), I(a)});
        attempt("buffer_compress", {I(id), I(a), I(b)});
        attempt("buffer_set_used_size", {I(id), I(b)});
        // Pairs each buffer with all of them, itself included, so the refusal to copy a buffer
        // onto itself is exercised as well.
        for (const int32_t other : ids) {
          attempt("buffer_copy", {I(id), I(a), I(bounded), I(other), I(a)});
          attempt("buffer_copy_stride", {I(id), I(a), I(3), I(b), I(3), I(other), I(b), I(a)});
        }
      }
    }
  }
  // Whatever the calls did, the used size must never exceed the allocation, since the other
  // builtins take it as the limit of valid data.
  for (const int32_t id : ids) {
    const IBuffer* buffer = GetBuffer(id);
    EXPECT_LE(buffer->used_size, buffer->size);
  }
}

}  // namespace
}  // namespace zt::testing_files
