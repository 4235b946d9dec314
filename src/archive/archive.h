// The game data archive: the container of an archive image, resources and their handle tables, the
// registries of chunk and component readers, the loader that turns archives into resources, the writer,
// and the packer of texture pages.
#pragma once

// Reading the container of an archive image (chunk IDs, the chunk walk, checked reads).
#include "archive/wad_image.h"

// Resources: ZTResource, the handle table of each family, asset types, value words to resources.
#include "archive/resource.h"

// Registries of resource chunk types, chunk handlers and components, and the one-table registration.
#include "archive/registries.h"

// The loader: WADLoader::LoadAll and the WADFile every reader gets.
#include "archive/wad_loader.h"

// The options record of "OPTN" and the core's options components.
#include "archive/options_record.h"

// Layer elements and room physics read from room records, and the sinks their owners fill.
#include "archive/component_records.h"

// Writing archives.
#include "archive/wad_writer.h"

// Packing rectangles into texture pages.
#include "archive/rect_packer.h"

namespace zt {

// Registers the archive subsystem's own readers: the "SCPT" script resources, the "OPTN" options with
// their core components, and the layer and room components of room records.
void RegisterArchiveBuiltins();

}  // namespace zt
