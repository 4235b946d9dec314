// Reading the project's scripts: every function of every module becomes a script resource.

#include <algorithm>
#include <iterator>

#include "particles/particles.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "ztpack/particle_shapes.h"
#include "ztpack/project_fields.h"
#include "ztpack/project_loader.h"

namespace zt::project_loading {

// Turns each entry of the project's script list into script records, one per function. A module
// comes either from text that is assembled and then serialised, or from a binary file whose bytes
// are kept as they are, and both go through the same refusal check. The functions then claim their
// names in the table of global names and are appended to the output, with their source ranges kept
// at matching indexes. Along the way the loader notes whether a function mentions a particle
// maker. The steps rely on Fail not returning, since results are unwrapped right after it.
void ProjectLoader::LoadScripts(JsonArray& scripts) {
  for (size_t m = 0; m < scripts.size(); ++m) {
    JsonObject entry = scripts.ObjectAt(m);
    entry.Expect(ProjectFields().scripts);
    ZtirModule module;
    std::vector<uint8_t> bytes;
    if (entry.Has("source") == entry.Has("module")) {
      entry.Fail("needs exactly one of \"source\" (ZTIR text) and \"module\" (a .ztir file)");
    }
    if (entry.Has("source")) {
      const std::string file = entry.String("source");
      ZtirResult<ZtirModule> assembled = AssembleZtir(ReadProjectFile(entry, "source", file));
      if (!assembled) entry.Fail("source", file + ": " + assembled.error().Text());
      module = std::move(assembled).value();
      if (auto refusal = ZtirModuleRefusal(module)) {
        entry.Fail("source", file + ": the runtime would refuse this module: " + *refusal);
      }
      bytes = WriteZtirModule(module);
    } else {
      const std::string file = entry.String("module");
      const std::string data = ReadProjectFile(entry, "module", file);
      bytes.assign(data.begin(), data.end());
      ZtirResult<ZtirModule> read = ReadZtirModule(bytes);
      if (!read) entry.Fail("module", file + ": the runtime would refuse this module: " + read.error().Text());
      module = std::move(read).value();
      if (auto refusal = ZtirModuleRefusal(module)) {
        entry.Fail("module", file + ": the runtime would refuse this module: " + *refusal);
      }
    }
    entry.RejectUnread();
    // The module's bytes travel with the record of its first function, so without one there would
    // be no record to carry them.
    if (module.functions.empty()) entry.Fail("the module defines no function, so nothing would install it");

    const std::string where = scripts.ElementPath(m);
    for (size_t f = 0; f < module.functions.size(); ++f) {
      const std::string& name = module.functions[f].name;
      if (auto taken = globals_.Claim(name, "function " + Quoted(name) + " of " + where)) {
        entry.Fail("the module's function " + Quoted(name) + " has the name of " + *taken);
      }
      // The index is taken before the push, so with five scripts already loaded this function gets
      // 5.
      functions_[name] = static_cast<int32_t>(out_.scripts.size());
      // The first function's record takes the whole module. The others get an empty buffer, which
      // WriteScript turns into a zero offset.
      out_.scripts.push_back({name, f == 0 ? std::move(bytes) : std::vector<uint8_t>{}});
      out_.sources.push_back(SourceOf(module.functions[f]));
      uses_particles_ = uses_particles_ || MakesParticleTypes(module.functions[f]);
    }
  }
}

// Looks at the constants, not at calls, so a mere mention of a maker counts. Constants of other
// kinds, such as a string with the same spelling, are skipped.
bool ProjectLoader::MakesParticleTypes(const ZtirFunction& function) {
  constexpr std::string_view kMakers[] = {"part_type_create",    "particle_add",        "effect_create_below",
                                          "effect_create_above", "effect_create_layer", "effect_create_depth"};
  for (const ZtirConstant& c : function.constants) {
    if (c.kind() != ZtirConstantKind::Name && c.kind() != ZtirConstantKind::GlobalLink) continue;
    if (std::find(std::begin(kMakers), std::end(kMakers), c.text) != std::end(kMakers)) return true;
  }
  return false;
}

void ProjectLoader::AddParticleShapeImages() {
  const std::span<const std::string_view> names = ParticleShapeImageNames();
  std::vector<EmbeddedImageAsset>& images = out_.assets.embedded_images;
  // Fixes how many images the project itself supplied. The search stops there, so shapes appended
  // by this loop can't hide later ones, and begin() is taken afresh each time because push_back
  // may reallocate.
  const size_t brought = images.size();
  for (size_t shape = 0; shape < names.size(); ++shape) {
    const bool has_own = std::any_of(images.begin(), images.begin() + static_cast<std::ptrdiff_t>(brought),
                                     [&](const EmbeddedImageAsset& own) { return own.name.find(names[shape]) != std::string::npos; });
    if (!has_own) images.push_back({std::string(names[shape]), nullptr, DrawParticleShape(static_cast<int32_t>(shape))});
  }
}

FunctionSource ProjectLoader::SourceOf(const ZtirFunction& function) {
  FunctionSource source{function.location.file, function.location.line};
  for (const ZtirBlock& block : function.blocks) {
    for (const ZtirInstruction& instruction : block.instructions) {
      source.last_line = std::max(source.last_line, instruction.location.line);
    }
  }
  return source;
}

}  // namespace zt::project_loading
