// What every placed element of an assets layer takes from its archive record: name, position, scale, angle
// and alpha. Each kind copies its own fields (asset, blend word, playback) after this.
#pragma once

namespace zt {

template <class Element, class Record>
void PlaceElementFromRecord(Element& e, const Record& r) {
  e.name = r.name.data();
  e.x = r.x;
  e.y = r.y;
  e.xscale = r.x_scale;
  e.yscale = r.y_scale;
  e.angle = r.angle;
  e.alpha = r.alpha;
}

}  // namespace zt
