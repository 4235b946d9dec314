// Particle-system assets: the template table, the "PSYS" record reader, instantiation, asset bursts and
// the asset table's script face.
#include "particles/particle_assets.h"

#include "archive/registries.h"
#include "archive/wad_loader.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "particles/error_texts.h"
#include "particles/particle_system.h"
#include "particles/particles_world.h"
#include "rooms/layer.h"
#include "particles/particle_element.h"

namespace zt {

// The sign is tested before the cast because -1 would become 4294967295 as a uint32_t. A missing
// resource table gives null too, so callers need one test for a negative index, an absent table
// and an entry that holds nothing.
CParticleSystem* GetParticleSystemAsset(int32_t index) {
  if (index < 0) return nullptr;
  const ResourceHandleTable* table = FindResourceTable(CParticleSystem::TableTag());
  return table != nullptr ? static_cast<CParticleSystem*>(table->Get(static_cast<uint32_t>(index))) : nullptr;
}

bool ParticleSystemAssetExists(int32_t index) { return GetParticleSystemAsset(index) != nullptr; }

ztval ParticleSystemAssetToValue(int32_t index) {
  CParticleSystem* asset = GetParticleSystemAsset(index);
  return asset != nullptr ? MakeObjectValue(asset->GetScriptWrapper()) : MakeInt32Value(-1);
}

// ---- Templates

SEmitter* GetEmitterTemplate(int32_t index) {
  // A slot inside the table can still hold null after DeleteParticleSystemAsset has emptied it, so
  // callers test the result even for an index that was valid before.
  const std::vector<SEmitter*>& templates = GetParticlesWorld().templates;
  if (index < 0 || static_cast<size_t>(index) >= templates.size()) return nullptr;
  return templates[static_cast<size_t>(index)];
}

void ReleaseEmitterTemplates() {
  // The table is swapped into a local first, so the world's table is already empty while the
  // references are dropped, and code reached from a Release finds no half-released slots.
  std::vector<SEmitter*> released;
  released.swap(GetParticlesWorld().templates);
  for (SEmitter* emitter : released) {
    if (emitter != nullptr) emitter->Release();
  }
}

// An asset read from the archive has both owned lists empty, so only its own entry goes here and
// its templates stay in the table until ReleaseEmitterTemplates.
void DeleteParticleSystemAsset(int32_t index) {
  CParticleSystem* asset = GetParticleSystemAsset(index);
  if (asset == nullptr) return;
  std::vector<SEmitter*>& templates = GetParticlesWorld().templates;
  for (const int32_t slot : asset->owned_templates) {
    if (slot < 0 || static_cast<size_t>(slot) >= templates.size()) continue;
    // The slot is set to null and not erased, because assets refer to templates by index: erasing
    // slot 3 would make index 4 name the template that was at 5. Since the slot is cleared before
    // the reference is dropped, an index listed twice releases only once.
    if (SEmitter* emitter = std::exchange(templates[static_cast<size_t>(slot)], nullptr)) emitter->Release();
  }
  for (const int32_t type_id : asset->owned_types) {
    if (SParticleType* type = GetParticleTypeTable().Get(type_id)) DestroyParticleType(type);
  }
  // The asset goes last because the two loops above walk lists that live inside it.
  CParticleSystem::Table().Delete(static_cast<uint32_t>(index));
}

// ---- The "PSYS" chunk

namespace {

// The type an emitter record describes, registered in the type table.
void ReadEmitterType(const WADFile& wad, int64_t e, SParticleType* type) {
  // Offsets are bytes from the start of the emitter record, so word n lies at 4 * n and the sprite
  // at 72 is word 18. No bounds are tested here: ReadParticleSystemRecord checks the whole emitter
  // list beforehand.
  auto i32 = [&](int64_t offset) { return wad.Read<int32_t>(e + offset); };
  auto f32 = [&](int64_t offset) { return wad.Read<float>(e + offset); };
  // The opacity is the top byte of the colour word scaled to 0..1: 0x80FFFFFF gives 128 / 255,
  // about 0.502. The cast to unsigned matters because a colour with its top bit set is a negative
  // int32_t, and shifting that would carry the sign down into the result.
  auto alpha = [](int32_t colour) { return static_cast<float>(static_cast<uint32_t>(colour) >> 24) / 255.0f; };
  type->sprite = i32(72);
  type->frame = TruncToInt32(f32(80));
  type->animate = i32(84) != 0;
  type->stretch = i32(88) != 0;
  type->random = i32(92) != 0;
  type->shape = i32(76);
  type->size_xmin = f32(128), type->size_xmax = f32(132);
  type->size_ymin = f32(136), type->size_ymax = f32(140);
  type->size_xincr = f32(144), type->size_yincr = f32(148);
  type->size_xwiggle = f32(152), type->size_ywiggle = f32(156);
  type->xscale = f32(120), type->yscale = f32(124);
  type->life_min = TruncToInt32(f32(112)), type->life_max = TruncToInt32(f32(116));
  type->death_type = i32(220), type->death_number = i32(224);
  type->step_type = i32(228), type->step_number = i32(232);
  type->speed_min = f32(160), type->speed_max = f32(164), type->speed_incr = f32(168), type->speed_wiggle = f32(172);
  type->grav_amount = f32(176), type->grav_dir = f32(180);
  type->dir_min = f32(184), type->dir_max = f32(188), type->dir_incr = f32(192), type->dir_wiggle = f32(196);
  type->ang_min = f32(200), type->ang_max = f32(204), type->ang_incr = f32(208), type->ang_wiggle = f32(212);
  type->ang_relative = i32(216) != 0;
  // A record carries three colours, so the mode is fixed and the other three are zeroed. The
  // alphas are derived from the colour fields, which therefore have to be assigned first.
  type->color_mode = kColourThree;
  type->color1 = i32(96), type->color2 = i32(100), type->color3 = i32(104);
  type->color4 = type->color5 = type->color6 = 0;
  type->alpha1 = alpha(type->color1), type->alpha2 = alpha(type->color2), type->alpha3 = alpha(type->color3);
  type->additive = i32(108) != 0;
}

// The template an emitter record describes: not alive, its region from centre and size.
void ReadEmitterTemplate(const WADFile& wad, int64_t e, int32_t type_id, SEmitter* t) {
  auto i32 = [&](int64_t offset) { return wad.Read<int32_t>(e + offset); };
  auto f32 = [&](int64_t offset) { return wad.Read<float>(e + offset); };
  // Only the EmitterSettings part is reset, so a setting that the record does not supply has its
  // default value.
  static_cast<EmitterSettings&>(*t) = EmitterSettings{};
  t->name = std::string(wad.ReadStringRef(e).text);
  // Any nonzero word switches its flag on. The alive flag is added later, to the running copy that
  // InstantiateParticleSystemAsset makes.
  t->flags = (i32(4) != 0 ? kEmitterEnabled : 0) | (i32(16) != 0 ? kEmitterRelative : 0);
  t->mode = i32(8);
  t->number = TruncToInt32(f32(12));
  t->delay_min = f32(20), t->delay_max = f32(24), t->delay_unit = i32(28);
  t->interval_min = f32(32), t->interval_max = f32(36), t->interval_unit = i32(40);
  t->delay_remaining = t->interval_remaining = 0;
  t->distribution = i32(44);
  t->shape = i32(48);
  // The record holds a centre and a size, the template holds edges: x = 100 with w = 40 becomes 80
  // to 120. Both emitting functions below turn the edges back into a width with xmax - xmin.
  const float x = f32(52), y = f32(56), w = f32(60), h = f32(64);
  t->xmin = x - w * 0.5f, t->xmax = x + w * 0.5f;
  t->ymin = y - h * 0.5f, t->ymax = y + h * 0.5f;
  t->parttype = type_id;
}

}  // namespace

bool ReadParticleSystemRecord(WADFile& wad, int32_t record_offset, ZTResource* resource) {
  auto* asset = static_cast<CParticleSystem*>(resource);
  // Positions are kept in 64 bits so that adding header and record sizes to a large offset cannot
  // overflow.
  const int64_t at = record_offset;
  wad.CheckInChunk(at, kParticleSystemHeaderSize, "particle system record");
  wad.RegisterResource(wad.ReadStringRef(at).text, asset);
  asset->xorigin = wad.Read<int32_t>(at + 4);
  asset->yorigin = wad.Read<int32_t>(at + 8);
  asset->draw_order = wad.Read<int32_t>(at + 12);
  asset->global_space = wad.Read<int32_t>(at + 16) != 0;
  const int32_t count = wad.Read<int32_t>(at + 20);
  // Returning here also keeps a negative count out of the size calculation below.
  if (count <= 0) return true;  // no templates
  const int64_t first = at + kParticleSystemHeaderSize;
  // The count is widened before the multiplication: 10,000,000 records of 236 bytes need
  // 2,360,000,000 bytes, more than an int32_t holds. The check covers the full list before the
  // first type or template is made.
  wad.CheckInChunk(first, int64_t{count} * kEmitterRecordSize, "particle system emitter list");
  std::vector<SEmitter*>& templates = GetParticlesWorld().templates;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t e = first + i * kEmitterRecordSize;
    SParticleType* type = NewParticleType();
    ReadEmitterType(wad, e, type);
    // In the table before it is read, so that a damaged record leaves nothing unowned.
    auto* t = new SEmitter();
    // This is the table's own reference, given back by DeleteParticleSystemAsset or
    // ReleaseEmitterTemplates.
    t->AddRef();
    // The size before the push is the index the template is about to get: with 5 entries it
    // becomes number 5. Swapping the two pushes would record an index one too high.
    asset->templates.push_back(static_cast<int32_t>(templates.size()));
    templates.push_back(t);
    ReadEmitterTemplate(wad, e, type->id, t);
  }
  return true;
}

void RegisterParticleSystemChunk() {
  static constexpr ArchiveRegistration kRows[] = {
      ResourceChunk<CParticleSystem>("PSYS", ReadParticleSystemRecord)};
  RegisterArchiveReaders(kRows);
}

// ---- Running systems from assets

RParticleSystem* InstantiateParticleSystemAsset(int32_t asset_index, int32_t layer_id, bool persistent,
                                                CLayerParticleElement* element) {
  const CParticleSystem* asset = GetParticleSystemAsset(asset_index);
  if (asset == nullptr) return nullptr;
  RParticleSystem* system = nullptr;
  // With an element given, the system is tied to that element's id and layer_id is not used.
  // Without one, CreateParticleSystem does the placing and can fail.
  if (element != nullptr) {
    system = new RParticleSystem(-1, persistent, element->id, 0);
    element->system = system->id;
  } else {
    system = CreateParticleSystem(layer_id, persistent);
    if (system == nullptr) return nullptr;
  }
  system->asset_index = asset->index();
  system->xorigin = static_cast<float>(asset->xorigin);
  system->yorigin = static_cast<float>(asset->yorigin);
  system->SetDrawOrder(asset->draw_order == 0);
  system->SetGlobalSpace(asset->global_space);
  // Three templates are visited as 2, 1, 0, the same reversal BurstAsset makes with count - 1 - j.
  for (auto it = asset->templates.rbegin(); it != asset->templates.rend(); ++it) {
    const SEmitter* t = GetEmitterTemplate(*it);
    if (t == nullptr) continue;
    SEmitter* e = system->AddEmitter();
    e->flags = t->flags | kEmitterAlive;
    e->name = t->name;
    e->mode = t->mode;
    e->number = t->number;
    e->distribution = t->distribution;
    e->shape = t->shape;
    e->xmin = t->xmin, e->xmax = t->xmax, e->ymin = t->ymin, e->ymax = t->ymax;
    e->parttype = t->parttype;
    // The bounds pass through single precision, as the emitter setters store them.
    e->SetDelay(static_cast<float>(t->delay_min), static_cast<float>(t->delay_max), t->delay_unit);
    e->SetInterval(static_cast<float>(t->interval_min), static_cast<float>(t->interval_max), t->interval_unit);
    // This test reads delay_remaining, so it has to come after SetDelay. An emitter in mode 0, a
    // disabled one or one still waiting is set up but emits nothing here.
    if (!e->enabled() || e->mode == 0 || e->delay_remaining > 0) continue;
    if (SParticleType* type = GetParticleTypeTable().Get(t->parttype)) {
      EmitInRegion(system, e, e->xmin, e->ymin, e->xmax - e->xmin, e->ymax - e->ymin, e->shape, e->distribution,
                   type, static_cast<float>(t->number));
    }
  }
  return system;
}

void BurstAsset(RParticleSystem* system, float x, float y, int32_t asset_index) {
  const CParticleSystem* asset = GetParticleSystemAsset(asset_index);
  if (asset == nullptr) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, kBurstAssetMissing);
    return;
  }
  // The system is filled up to one emitter per template so that emitters[j] exists for each j
  // below. Emitters beyond that count are left alone.
  const size_t count = asset->templates.size();
  while (system->emitters.size() < count) system->AddEmitter();
  for (size_t j = 0; j < count; ++j) {
    const SEmitter* t = GetEmitterTemplate(asset->templates[count - 1 - j]);
    if (t == nullptr) continue;
    SParticleType* type = GetParticleTypeTable().Get(t->parttype);
    if (type == nullptr) continue;
    // Only the lower edges are shifted, as the size does not depend on the position: a region from
    // 80 to 120 burst at x = 10 starts at 90 and is still 40 wide. The template's enabled flag,
    // mode and delay are not consulted.
    EmitInRegion(system, system->emitters[j], t->xmin + x, t->ymin + y, t->xmax - t->xmin, t->ymax - t->ymin,
                 t->shape, t->distribution, type, static_cast<float>(t->number));
  }
}

}  // namespace zt
