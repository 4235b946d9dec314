// Reading a kind's fields from the project: each field by its type, with its default and its checks.

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "ztpack/asset_reader.h"

namespace zt::asset_reading {

namespace {

// Turns a JSON object into a FieldValues by walking a table of field specs, so a resource kind is
// described by data instead of its own parsing code. ReadFields passes the specs in table order to
// ReadField, which stores one value under the spec's name or fails through the JSON object holding
// the bad field. Object lists come back through ReadFields with the items' own table. Names,
// references and texture groups are checked as they are read, so the group names must be known
// before a field that uses one. Refusing leftover keys is left to whoever called ReadFields.
bool IsChoice(std::string_view choices, std::string_view text) {
  while (!choices.empty()) {
    // After the last space find gives npos, which the min turns into the remaining length, so the
    // last word is compared too.
    const size_t space = std::min(choices.find(' '), choices.size());
    if (choices.substr(0, space) == text) return true;
    // Drops the word and its space. For "a bc" the first pass removes 2 characters and leaves
    // "bc"; then space is 2, and the min cuts 3 down to 2 so that remove_prefix stays within the
    // view.
    choices.remove_prefix(std::min(space + 1, choices.size()));
  }
  return false;
}

}  // namespace

void AssetReader::ReadFields(JsonObject& where, const FieldTable& table, FieldValues& values) {
  for (const FieldSpec& wanted : table.fields) ReadField(where, table, wanted, values);
}

// Every case that succeeds sets a value, also for an absent optional field, so later code can get
// any field of the table without asking whether the project gave it.
void AssetReader::ReadField(JsonObject& where, const FieldTable& table, const FieldSpec& wanted, FieldValues& values) {
  const std::string_view key = wanted.name;
  const bool present = where.Has(key);
  // A field is required exactly when its spec has no default. An empty default text still makes
  // the field optional.
  if (!present && !wanted.default_value) where.Fail(key, "missing field");
  const std::string_view fallback = wanted.default_value.value_or("");
  switch (wanted.type) {
    case FieldType::Name: {
      std::string name = where.String(key);
      if (name.empty()) where.Fail(key, "a name may not be empty");
      // The claim throws when the name is taken, so of two equal names the later one in the file
      // is reported.
      claim_(name, "resource " + Quoted(name) + " of " + std::string(table.key), where, key);
      values.Set(key, std::move(name));
      return;
    }
    case FieldType::String:
      values.Set(key, present ? where.String(key) : std::string(fallback));
      return;
    case FieldType::Integer: {
      int32_t parsed = 0;
      // from_chars leaves parsed alone when it finds no number, so an empty default counts as 0.
      std::from_chars(fallback.data(), fallback.data() + fallback.size(), parsed);
      const int32_t value = where.Int(key, parsed);
      // The default passes through this check as well, so a table's default must lie within its
      // own min and max.
      if (value < wanted.min || value > wanted.max) {
        where.Fail(key, "expected an integer from " + std::to_string(wanted.min) + " to " + std::to_string(wanted.max));
      }
      values.Set(key, value);
      return;
    }
    case FieldType::Number:
      // strtof needs a terminated string, which a string_view does not promise, hence the copy. An
      // empty default gives 0.
      values.Set(key, static_cast<double>(where.Float(key, std::strtof(std::string(fallback).c_str(), nullptr))));
      return;
    case FieldType::Bool:
      // Only the exact default text "true" means true; an empty one means false.
      values.Set(key, where.Bool(key, fallback == "true"));
      return;
    case FieldType::Choice: {
      std::string text = present ? where.String(key) : std::string(fallback);
      // A default is checked like a given text, so it has to be one of the choices itself.
      if (!IsChoice(wanted.choices, text)) {
        where.Fail(key, Quoted(text) + " is not one of: " + std::string(wanted.choices));
      }
      values.Set(key, std::move(text));
      return;
    }
    case FieldType::TextureGroup: {
      std::string group = present ? where.String(key) : std::string(fallback);
      // group_names_ is filled by LoadTextureGroups, which must have run. It includes the default
      // group even when the project does not declare it.
      if (!group_names_.contains(group)) where.Fail(key, "no texture group is named " + Quoted(group));
      values.Set(key, std::move(group));
      return;
    }
    case FieldType::Image: {
      // An optional image that is absent gives no image, whatever its default text.
      FieldValues::Images images;
      if (present) {
        images.push_back(ReadImage(where.String(key), [&](std::string_view reason) { where.Fail(key, reason); }));
      }
      values.Set(key, std::move(images));
      return;
    }
    case FieldType::File: {
      std::shared_ptr<const ProjectFile> file;
      // An absent optional file is stored as a null pointer, which users of the value have to
      // expect.
      if (present) file = ReadFile(where.String(key), [&](std::string_view reason) { where.Fail(key, reason); });
      values.Set(key, std::move(file));
      return;
    }
    case FieldType::ImageList: {
      FieldValues::Images images;
      if (present) {
        JsonArray list = where.Array(key);
        // Leaving out an optional list gives no images, but a list that is present must have at
        // least one.
        if (list.size() == 0) where.Fail(key, "expected at least one image");
        for (size_t i = 0; i < list.size(); ++i) {
          const std::string name = list.StringAt(i);
          images.push_back(ReadImage(name, [&](std::string_view reason) { list.Fail(i, reason); }));
        }
      }
      values.Set(key, std::move(images));
      return;
    }
    case FieldType::PointList: {
      FieldValues::Points points;
      if (present) {
        JsonArray list = where.Array(key);
        for (size_t i = 0; i < list.size(); ++i) {
          JsonObject point = list.ObjectAt(i);
          // Float would quietly put 0 for a missing coordinate, so both are asked for first. Only
          // speed may be left out, and is then 100.
          for (const char* axis : {"x", "y"}) {
            if (!point.Has(axis)) point.Fail(axis, "missing field");
          }
          points.push_back({point.Float("x", 0), point.Float("y", 0), point.Float("speed", 100)});
          // Comes after the three reads, so that a misspelt "speed" is an error and does not
          // silently become 100.
          point.RejectUnread();
        }
      }
      values.Set(key, std::move(points));
      return;
    }
    case FieldType::NineSlice: {
      // Stays empty when the field is absent, which differs from settings that are present with
      // enabled false.
      std::optional<NineSliceValue> settings;
      if (present) settings = ReadNineSlice(where.Object(key));
      values.Set(key, std::move(settings));
      return;
    }
    case FieldType::Skeleton: {
      std::shared_ptr<SkeletonFiles> files;
      if (present) {
        files = std::make_shared<SkeletonFiles>();
        JsonObject block = where.Object(key);
        // All three parts are looked for before the first file is read, so a missing one is
        // reported without touching the disk.
        for (const char* part : {"json", "atlas", "pages"}) {
          if (!block.Has(part)) block.Fail(part, "missing field");
        }
        files->json = ReadFile(block.String("json"), [&](std::string_view reason) { block.Fail("json", reason); });
        files->atlas = ReadFile(block.String("atlas"), [&](std::string_view reason) { block.Fail("atlas", reason); });
        JsonArray list = block.Array("pages");
        for (size_t i = 0; i < list.size(); ++i) {
          files->pages.push_back(ReadImage(list.StringAt(i), [&](std::string_view reason) { list.Fail(i, reason); }));
        }
        block.RejectUnread();
      }
      values.Set(key, std::shared_ptr<const SkeletonFiles>(std::move(files)));
      return;
    }
    case FieldType::Sequence:
      values.Set(key, present ? read_sequence_(where, key) : std::shared_ptr<const RecordWriter>());
      return;
    case FieldType::Reference: {
      // A string is always taken as a name, so "5" looks for an entry named 5, while the number 5
      // is an index.
      if (const rapidjson::Value* v = where.Find(key); v != nullptr && v->IsString()) {
        const std::string name(v->GetString(), v->GetStringLength());
        const std::optional<int32_t> index = lookup_(wanted.refers, name);
        if (!index) where.Fail(key, "no entry of the project's " + std::string(wanted.refers) + " is named " + Quoted(name));
        values.Set(key, *index);
        return;
      }
      // Starts at -1 because a default that is not a number leaves it unchanged: an optional
      // reference with an empty default means none.
      int32_t parsed = -1;
      std::from_chars(fallback.data(), fallback.data() + fallback.size(), parsed);
      const int32_t index = where.Int(key, parsed);
      if (index < -1) where.Fail(key, "expected a name of the project's " + std::string(wanted.refers) +
                                          ", an archive-local index, or -1 for none");
      values.Set(key, index);
      return;
    }
    case FieldType::Colour: {
      // Base 0 lets the table write a default in decimal or in hex: "0xff" and "255" both give
      // 255.
      const uint32_t parsed = static_cast<uint32_t>(std::strtoul(std::string(fallback).c_str(), nullptr, 0));
      // The value is kept in a signed integer with the same 32 bits, so 0xFFFFFFFF is stored as
      // -1.
      values.Set(key, static_cast<int32_t>(where.Colour(key, parsed)));
      return;
    }
    case FieldType::Json: {
      const rapidjson::Value* value = where.Find(key);
      if (value == nullptr || !value->IsObject()) where.Fail(key, "expected a JSON object");
      rapidjson::StringBuffer text;
      rapidjson::Writer<rapidjson::StringBuffer> writer(text);
      // Writes the parsed value out again, so the stored text has no whitespace between tokens,
      // whatever the project's layout.
      value->Accept(writer);
      values.Set(key, std::string(text.GetString(), text.GetSize()));
      return;
    }
    case FieldType::ObjectList: {
      auto objects = std::make_shared<std::vector<FieldValues>>();
      if (present) {
        JsonArray list = where.Array(key);
        for (size_t i = 0; i < list.size(); ++i) {
          JsonObject item = list.ObjectAt(i);
          // The new element is filled in place. Nested lists build vectors of their own, so this
          // reference stays valid during the call. An ObjectList spec must have its items table
          // set.
          ReadFields(item, *wanted.items, objects->emplace_back());
          item.RejectUnread();
        }
      }
      values.Set(key, FieldValues::Objects(std::move(objects)));
      return;
    }
  }
}

NineSliceValue AssetReader::ReadNineSlice(JsonObject nine) {
  NineSliceValue out;
  // Runs parallel to names below: entry i of one belongs to entry i of the other, so change both
  // together.
  int32_t* insets[] = {&out.left, &out.top, &out.right, &out.bottom};
  const char* names[] = {"left", "top", "right", "bottom"};
  for (size_t i = 0; i < 4; ++i) {
    *insets[i] = nine.Int(names[i], 0);
    if (*insets[i] < 0) nine.Fail(names[i], "expected 0 or more");
  }
  out.enabled = nine.Bool("enabled", false);
  // Without "tileMode" the modes keep the values NineSliceValue starts with. A list that is given
  // must be complete; a short one is not padded.
  if (std::optional<JsonArray> modes = nine.OptionalArray("tileMode")) {
    if (modes->size() != out.tileMode.size()) nine.Fail("tileMode", "expected 5 tile modes");
    for (size_t i = 0; i < out.tileMode.size(); ++i) {
      const uint32_t mode = modes->WordAt(i);
      if (mode > 4) modes->Fail(i, "expected a tile mode from 0 to 4");
      out.tileMode[i] = static_cast<int32_t>(mode);
    }
  }
  nine.RejectUnread();
  return out;
}

}  // namespace zt::asset_reading
