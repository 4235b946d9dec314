// Writes archives for the program's end-to-end tests and the fuzz corpus with the runtime's own writer.
//
//   make_test_wad OUT [scpt:NAME[:MODULE]]... [rec:ID:NAME[:INT,INT...]]... [rref:NAME:VALUE]... [raw:ID]...
//                     [optn:NAME:SPEED:MARGIN:FLAGS] [tags:TYPE:INDEX:TAG,TAG...]...
//
// scpt items are the records of one "SCPT" chunk (a script name and, when given, the ZTIR module file of
// its code block); rec items are records [name][ints] of a chunk of that ID, one chunk per ID; rref items
// are the entries of one "RREF" chunk; each raw item is a chunk of that ID with a 4-byte payload; tags
// items are the asset records (asset type, index, tag texts) of one "TAGS" chunk. Chunks are written in
// the order their first item was given.
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "script/vm.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/test_wad.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/runtime.h"
#include "ztpack/records.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_test_wad OUT [scpt:NAME[:MODULE]]... [rec:ID:NAME[:INTS]]... [rref:NAME:VALUE]... "
                 "[raw:ID]... [optn:NAME:SPEED:MARGIN:FLAGS] [tags:TYPE:INDEX:TAGS]...\n";
    return 2;
  }
  zt::RuntimeScope runtime;
  // The options components are written by the archive's registered writers, from script objects.
  zt::InitScriptVM(0, false, 0);
  struct VMEnd {
    ~VMEnd() { zt::ShutdownScriptVM(true); }
  } vm_end;
  zt::RegisterArchiveBuiltins();
  std::vector<std::string> order;  // chunk IDs in the order of their first item
  std::map<std::string, std::vector<zt::testing::TestRecord>> records;
  std::vector<std::pair<std::string, int32_t>> references;
  std::optional<zt::OptionsRecord> options;
  std::vector<zt::AssetTagRecord> tags;
  for (int i = 2; i < argc; ++i) {
    const std::vector<std::string> parts = Split(argv[i], ':');
    std::string id;
    zt::testing::TestRecord record{std::nullopt, {}, std::nullopt};
    if (parts[0] == "scpt" && (parts.size() == 2 || parts.size() == 3)) {
      id = "SCPT";
      record.name = parts[1];
      if (parts.size() == 2) {
        record.ints.push_back(0);  // no code block
      } else {
        std::ifstream in(parts[2], std::ios::binary);
        if (!in) {
          std::cerr << "cannot read " << parts[2] << "\n";
          return 2;
        }
        record.blob = zt::testing::CodeBlock({std::istreambuf_iterator<char>(in), {}});
      }
    } else if (parts[0] == "rec" && (parts.size() == 3 || parts.size() == 4)) {
      id = parts[1];
      record.name = parts[2];
      if (parts.size() == 4) {
        for (const std::string& v : Split(parts[3], ',')) record.ints.push_back(std::stoi(v));
      }
    } else if (parts[0] == "rref" && parts.size() == 3) {
      if (references.empty()) order.push_back("RREF");
      references.emplace_back(parts[1], std::stoi(parts[2]));
      continue;
    } else if (parts[0] == "raw" && parts.size() == 2) {
      order.push_back("raw:" + parts[1]);
      continue;
    } else if (parts[0] == "optn" && parts.size() == 5) {
      // An "OPTN" chunk as ztpack writes it: display name, game speed, sleep margin, flag byte.
      options.emplace();
      options->framework.display_name = parts[1];
      options->framework.game_speed = std::stoi(parts[2]);
      options->framework.sleep_margin = std::stoi(parts[3]);
      options->flags = static_cast<uint8_t>(std::stoi(parts[4], nullptr, 0));
      order.push_back("OPTN");
      continue;
    } else if (parts[0] == "tags" && parts.size() == 4) {
      if (tags.empty()) order.push_back("TAGS");
      tags.push_back({std::stoi(parts[1]), std::stoi(parts[2]), Split(parts[3], ',')});
      continue;
    } else {
      std::cerr << "unknown item " << argv[i] << "\n";
      return 2;
    }
    if (!records.contains(id)) order.push_back(id);
    records[id].push_back(std::move(record));
  }
  zt::testing::TestWad wad;
  for (const std::string& id : order) {
    if (id == "RREF") {
      wad.References(references);
    } else if (id == "OPTN") {
      wad.Custom([record = *options](zt::WAD& w) { zt::WriteOptionsChunk(w, record); });
    } else if (id == "TAGS") {
      wad.Custom([&tags](zt::WAD& w) { zt::WriteTagsChunk(w, tags); });
    } else if (id.starts_with("raw:")) {
      wad.Raw(id.substr(4), {1, 2, 3, 4});
    } else {
      wad.Records(id, records[id]);
    }
  }
  return wad.Write(argv[1]) ? 0 : 1;
}
