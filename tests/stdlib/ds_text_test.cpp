// The text form: fixed texts worked out by hand, headers and refusals, the colon form, and random
// structures of every type whose texts a Python struct codec wrote (ds_text_oracle.py), both ways.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "ds_test_support.h"
#include "stdlib/support_stream.h"

namespace zt {
namespace {

using testing::DSTest;
using testing::I;
using testing::R;
using testing::S;
using testing::Show;
using testing::Text;

TEST_F(DSTest, FixedTexts) {
  CDS_List* list = NewDSList();
  list->Add(R(1));
  list->Add(S("a"));
  EXPECT_EQ(list->WriteToString(), "300100000200000000000000000000000000F03F010000000100000061");
  EXPECT_EQ(NewDSStack()->WriteToString(), "6800000000000000");
  EXPECT_EQ(NewDSQueue()->WriteToString(), "CC000000000000000000000000000000");

  // A 2 x 2 grid is written column by column: 1, 3, 2, 4.
  CDS_Grid* grid = NewDSGrid(2, 2);
  grid->Put(0, 0, R(1));
  grid->Put(1, 0, R(2));
  grid->Put(0, 1, R(3));
  grid->Put(1, 1, R(4));
  EXPECT_EQ(grid->WriteToString(),
            "5C0200000200000002000000"
            "00000000000000000000F03F" "000000000000000000000840" "000000000000000000000040" "000000000000000000001040");

  // A NUL ends a string; a bool is code 13 and reads back as a real; an array inside itself is undefined.
  CDS_List* values = NewDSList();
  values->Add(MakeStringValueFromView("a\0b", 3));
  values->Add(MakeBoolValue(true));
  ZTLArray* array = NewZTLArray(0);
  array->SetElementGrow(0, array->ToValue());
  values->Add(array->ToValue());
  const std::string text = values->WriteToString();
  EXPECT_EQ(text,
            "3001000003000000" "010000000100000061" "0D000000000000000000F03F" "020000000100000005000000");
  ASSERT_TRUE(list->ReadFromString(text));
  EXPECT_EQ(Show(list->FindValue(1)), "1");
  EXPECT_TRUE(IsNumberValue(list->FindValue(1)));
}

TEST_F(DSTest, HeadersAndRefusals) {
  struct Row {
    const char* text;
    const char* top;  // after reading; null: refused, the stack keeps its value
  };
  // Stack texts of one value under each header.
  const Row rows[] = {
      {"650000000100000000000000000000000000F03F", "1"},  // 101: version 1, a real
      {"66000000010000000700000007000000", "7"},          // 102: an int32
      {"67000000010000000700000007000000", "7"},          // 103
      {"6800000001000000030000000200000000000003", "undefined"},  // a pointer wider than a word holds
      {"64000000010000000700000007000000", nullptr},      // 100
      {"69000000010000000700000007000000", nullptr},      // 105
      {"C8000000010000000700000007000000", nullptr},      // 200: a queue's
      {"9CFFFFFF010000000700000007000000", nullptr},      // negative
      {"6800000002000000070000000700000", nullptr},       // two records counted, room for one
      {"68000000010000000100000010000000616263", nullptr},  // a string longer than the bytes left
      {"68000000FFFFFF7F", nullptr},                      // a count no text can hold
      {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    CDS_Stack* stack = NewDSStack();
    stack->Push(S("kept"));
    EXPECT_EQ(stack->ReadFromString(row.text), row.top != nullptr);
    EXPECT_EQ(Show(stack->Top()), row.top ? row.top : "\"kept\"");
    EXPECT_EQ(stack->Size(), 1);
  }

  // A refused text leaves a map as it was; the colon form fills it.
  CDS_Map* map = NewDSMap();
  map->Add(S("old"), R(1));
  EXPECT_FALSE(map->ReadFromString(NewDSStack()->WriteToString()));
  EXPECT_FALSE(map->ReadFromString("4"));
  EXPECT_EQ(map->Size(), 1);
  EXPECT_TRUE(map->ReadFromString("3:6B:76"));
  EXPECT_EQ(map->Size(), 1);
  EXPECT_EQ(Show(map->Find(S("k"))->value), "\"v\"");
  // A number key: 3FF0 fills the top bytes of 1.0; two entries of one key both stay, the first is found.
  EXPECT_TRUE(map->ReadFromString("2:3FF0:76,2:3FF0:77"));
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(Show(map->Find(R(1))->value), "\"v\"");

  // A queue's head past its count, or a count past its records, is refused.
  CDS_Queue* queue = NewDSQueue();
  EXPECT_FALSE(queue->ReadFromString("CC000000010000000200000002000000" "0500000005000000"));
  EXPECT_FALSE(queue->ReadFromString("CC000000030000000000000002000000" "0500000005000000"));
  EXPECT_TRUE(queue->ReadFromString("CC000000020000000100000002000000" "0700000001000000" "0700000002000000"));
  EXPECT_EQ(Show(queue->Head()), "2");

  // Grid sizes: negative raises, more bytes than the text holds is refused.
  CDS_Grid* grid = NewDSGrid(1, 1);
  EXPECT_EQ(Thrown("ds_grid_read", {MakeTaggedNativeValue(grid), S("5C020000FFFFFFFF01000000")}),
            "ds_grid :: invalid ds_grid size (-1, 1)");
  EXPECT_FALSE(grid->ReadFromString("5C02000000100000001000000500000005000000"));
  EXPECT_EQ(grid->width(), 1);
  // No cells, however wide: read and written without walking the columns.
  ASSERT_TRUE(grid->ReadFromString("5C020000FFFFFF7F00000000"));
  EXPECT_EQ(grid->width(), INT32_MAX);
  EXPECT_EQ(grid->WriteToString(), "5C020000FFFFFF7F00000000");
}

// ---- Random structures from the Python codec

ztval ParseValue(std::istringstream& in) {
  std::string t;
  in >> t;
  const std::string rest = t.size() > 2 ? t.substr(2) : std::string();
  switch (t[0]) {
    case 'r': return MakeRealValue(std::bit_cast<double>(std::stoull(rest, nullptr, 16)));
    case 's': {
      std::string text;
      for (size_t i = 0; i + 1 < rest.size(); i += 2) text.push_back(static_cast<char>(std::stoi(rest.substr(i, 2), nullptr, 16)));
      return MakeStringValueFromStdString(std::move(text));
    }
    case 'i': return MakeInt32Value(std::stoi(rest));
    case 'l': return MakeInt64Value(std::stoll(rest));
    case 'b': return MakeBoolValue(rest == "1");
    case 'u': return kUndefinedValue;
    default: {
      ZTLArray* array = NewZTLArray(0);
      const int n = std::stoi(rest);
      for (int i = 0; i < n; ++i) array->SetElementGrow(static_cast<uint64_t>(i), ParseValue(in));
      return array->ToValue();
    }
  }
}

bool More(std::istringstream& in) { return !(in >> std::ws).eof(); }

// Builds the structure from its tokens, writes it, reads the written text into a new one and writes that.
std::pair<std::string, std::string> RoundTrip(const std::string& type, std::istringstream& in) {
  if (type == "stack" || type == "list") {
    CDS_List* list = NewDSList();
    CDS_Stack* stack = NewDSStack();
    while (More(in)) {
      const ztval v = ParseValue(in);
      list->Add(v);
      stack->Push(v);
    }
    if (type == "list") {
      CDS_List* again = NewDSList();
      return {list->WriteToString(), again->ReadFromString(list->WriteToString()) ? again->WriteToString() : ""};
    }
    CDS_Stack* again = NewDSStack();
    return {stack->WriteToString(), again->ReadFromString(stack->WriteToString()) ? again->WriteToString() : ""};
  }
  if (type == "queue") {
    CDS_Queue* queue = NewDSQueue();
    int dequeued;
    in >> dequeued;
    while (More(in)) queue->Enqueue(ParseValue(in));
    for (int i = 0; i < dequeued; ++i) queue->Dequeue();
    CDS_Queue* again = NewDSQueue();
    return {queue->WriteToString(), again->ReadFromString(queue->WriteToString()) ? again->WriteToString() : ""};
  }
  if (type == "priority") {
    CDS_Priority* queue = NewDSPriority();
    while (More(in)) {
      const ztval v = ParseValue(in);
      queue->Add(v, ParseValue(in));
    }
    CDS_Priority* again = NewDSPriority();
    return {queue->WriteToString(), again->ReadFromString(queue->WriteToString()) ? again->WriteToString() : ""};
  }
  if (type == "map") {
    CDS_Map* map = NewDSMap();
    while (More(in)) {
      const ztval k = ParseValue(in);
      EXPECT_TRUE(map->Add(k, ParseValue(in)));
    }
    CDS_Map* again = NewDSMap();
    return {map->WriteToString(), again->ReadFromString(map->WriteToString()) ? again->WriteToString() : ""};
  }
  int32_t width, height;
  in >> width >> height;
  CDS_Grid* grid = NewDSGrid(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) grid->Put(x, y, ParseValue(in));
  }
  CDS_Grid* again = NewDSGrid(0, 0);
  return {grid->WriteToString(), again->ReadFromString(grid->WriteToString()) ? again->WriteToString() : ""};
}

TEST_F(DSTest, RandomStructuresAgreeWithPythonCodec) {
  std::ifstream cases(ZT_DS_TEXT_CASES);
  ASSERT_TRUE(cases) << ZT_DS_TEXT_CASES;
  std::string line;
  int count = 0;
  while (std::getline(cases, line)) {
    std::istringstream in(line);
    std::string type, written, reread;
    in >> type >> written >> reread;
    SCOPED_TRACE(line);
    const auto [ours, ours_reread] = RoundTrip(type, in);
    EXPECT_EQ(ours, written);
    EXPECT_EQ(ours_reread, reread);
    ++count;
  }
  EXPECT_EQ(count, 300);
}

}  // namespace
}  // namespace zt
