// The curve records of the archive: named curves of the "ACRV" chunk and the unnamed curves embedded in
// track and key records.
#include <vector>

#include "archive/wad_loader.h"
#include "core/boxes.h"
#include "sequences/model/record_reader.h"
#include "sequences/resources/anim_curve.h"

namespace zt {

namespace {

// A channel record's size without its points.
constexpr int64_t kChannelHeadSize = 16;
constexpr int64_t kPointSize = 24;

// The channel count and the channel records, into the curve; every point ends newer than its channel.
void ReadCurveChannels(RecordReader& r, CAnimCurve* curve) {
  curve->SetChannels({});
  const int32_t count = r.Count(kChannelHeadSize, "curve channel count");
  curve->modifiedStamp = NextSequenceChangeStamp();
  std::vector<CAnimCurveChannel*> channels;
  channels.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto* channel = new CAnimCurveChannel();
    channels.push_back(channel);
    const WadString name = r.String("curve channel name");
    channel->SetName(name.present() ? QXString::FromStringView(name.text.data(), name.text.size()) : nullptr);
    channel->type = r.Int("curve channel type");
    channel->iterations = r.Int("curve channel iterations");
    const int32_t point_count = r.Count(kPointSize, "curve point count");
    std::vector<CCurvePoint*> points;
    points.reserve(static_cast<size_t>(point_count));
    for (int32_t k = 0; k < point_count; ++k) {
      auto* point = new CCurvePoint();
      point->posx = r.Float("curve point");
      point->value = r.Float("curve point");
      point->tx0 = r.Float("curve point");
      point->ty0 = r.Float("curve point");
      point->tx1 = r.Float("curve point");
      point->ty1 = r.Float("curve point");
      points.push_back(point);
    }
    channel->SetPoints(std::move(points));
    channel->modifiedStamp = NextSequenceChangeStamp();
    for (CCurvePoint* point : channel->points()) point->modifiedStamp = NextSequenceChangeStamp();
  }
  // Collections run between frames only: the list needs no roots until the curve takes it.
  curve->SetChannels(channels);
  curve->createdInIDE = true;
}

}  // namespace

bool CAnimCurve::LoadFromWAD(WADFile& wad, int32_t offset, ZTResource* resource) {
  auto* curve = static_cast<CAnimCurve*>(resource);
  RecordReader r(wad, offset);
  wad.RegisterResource(r.String("curve name").text, curve);
  r.Int("curve graph type");  // not used
  ReadCurveChannels(r, curve);
  return true;
}

CAnimCurve* ReadEmbeddedCurve(RecordReader& reader) {
  CAnimCurve* curve = NewAnimCurveResource();
  reader.Int("curve graph type");  // not used
  ReadCurveChannels(reader, curve);
  curve->embedded = true;
  return curve;
}

}  // namespace zt
