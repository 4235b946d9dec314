// Writes an archive for the program's end-to-end tests with the runtime's own archive writer.
//
//   make_script_wad OUT [scpt:NAME[:MODULE]]... [raw:ID]... [optn:NAME:SPEED:MARGIN:FLAGS]
//
// Each scpt item is one record of the "SCPT" chunk (a script name and, when given, the ZTIR module file of
// its code block); each raw item is a chunk of that ID with a 4-byte payload; an optn item is an "OPTN"
// chunk as ztpack writes it, with that display name, game speed, sleep margin and flag byte.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/test_wad.h"
#include "ztpack/records.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_script_wad OUT [scpt:NAME[:MODULE]]... [raw:ID]...\n";
    return 2;
  }
  zt::testing::TestWad wad;
  std::vector<zt::testing::TestRecord> scripts;
  std::vector<std::string> raw;
  for (int i = 2; i < argc; ++i) {
    const std::string item = argv[i];
    if (item.starts_with("optn:")) {
      zt::OptionsRecord options;
      std::string fields[4];
      size_t at = 5;
      for (std::string& field : fields) {
        const size_t colon = item.find(':', at);
        field = item.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        at = colon == std::string::npos ? item.size() : colon + 1;
      }
      options.framework.display_name = fields[0];
      options.framework.game_speed = std::stoi(fields[1]);
      options.framework.sleep_margin = std::stoi(fields[2]);
      options.flags = static_cast<uint8_t>(std::stoi(fields[3], nullptr, 0));
      wad.Custom([options](zt::WAD& w) { zt::WriteOptionsChunk(w, options); });
      continue;
    }
    if (item.starts_with("raw:")) {
      raw.push_back(item.substr(4));
      continue;
    }
    if (!item.starts_with("scpt:")) {
      std::cerr << "unknown item " << item << "\n";
      return 2;
    }
    const std::string spec = item.substr(5);
    const size_t colon = spec.find(':');
    zt::testing::TestRecord record{spec.substr(0, colon), {}, std::nullopt};
    if (colon == std::string::npos) {
      record.ints.push_back(0);  // no code block
    } else {
      std::ifstream in(spec.substr(colon + 1), std::ios::binary);
      if (!in) {
        std::cerr << "cannot read " << spec.substr(colon + 1) << "\n";
        return 2;
      }
      record.blob = zt::testing::CodeBlock({std::istreambuf_iterator<char>(in), {}});
    }
    scripts.push_back(std::move(record));
  }
  if (!scripts.empty()) wad.Records("SCPT", std::move(scripts));
  for (const std::string& id : raw) wad.Raw(id, {1, 2, 3, 4});
  return wad.Write(argv[1]) ? 0 : 1;
}
