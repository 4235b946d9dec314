// Collection scheduling: which generations each end-of-frame step collects, statistics.
#include "core/gc_heap.h"

namespace zt {

// Turns the script switch on for this one step, since SelectGeneration would otherwise return
// early when scripts have disabled collection, then restores the script's setting.
void GCHeap::CollectFull() {
  if (!enabled_) return;
  const bool saved = script_enabled_;
  script_enabled_ = true;
  SelectGeneration(4);
  script_enabled_ = saved;
}

void GCHeap::SelectGeneration(int requested) {
  // Cleared ahead of the early returns, so after a skipped step Stats leaves the per-collection
  // figures at zero.
  collection_finished_ = false;
  if (!enabled_) return;
  if (!script_enabled_ && !request_) return;

  int g;
  if (requested >= 0 || request_) {
    // Collect would resume a cycle in progress, so that cycle is dropped first to let the demanded
    // generation start afresh.
    AbandonCycle();
    request_ = false;
    if (requested < 0) {
      g = next_generation_;
    } else {
      g = requested;
      next_generation_ = requested;
    }
  } else {
    g = next_generation_;
  }
  Collect(g, step_counter_);
  // An interrupted cycle has no final figures. Leaving next_generation_ and the step counter alone
  // lets the next scheduled step resume it.
  if (cycle_in_progress_) return;

  last_generation_ = g;
  ChooseNextGeneration(g);
  ++step_counter_;
}

void GCHeap::Escalate(int g) {
  if (g >= 3) {
    next_generation_ = 3;
    // The last marked count becomes the baseline that later growth of generation 3 is measured
    // against.
    generations_[3].reference_marked = generations_[3].last_marked;
  } else {
    next_generation_ = g + 1;
  }
}

void GCHeap::ChooseNextGeneration(int g) {
  GCGeneration& gen = generations_[g];
  const int32_t t = gen.last_marked;
  const int64_t time = gen.last_collection_time;
  const int32_t c = gen.last_collected;
  if (t <= touched_limit_ && time <= time_limit_) {
    next_generation_ = 0;
    return;
  }
  // With no live baseline the growth counts as 0, which also avoids dividing by zero. Example:
  // 5000 marked, 500 collected and a baseline of 2000 give 2.25, above the limit of 2.0, so it
  // escalates.
  const int32_t reference_live = gen.reference_marked - gen.reference_collected;
  const float growth =
      reference_live <= 0 ? 0.0f : static_cast<float>(t - c) / static_cast<float>(reference_live);
  if (growth > growth_limit_) {
    Escalate(g);
    return;
  }
  if (g <= 2 && t > 0) {
    const float r = gen.dead_ratio;
    if (r == 0.0f) {
      next_generation_ = g + 1;
      return;
    }
    if (r > 0.0f) {
      const float q = static_cast<float>(c) / static_cast<float>(t);
      // The stored ratio rises by a tenth at each check, while the test below still uses the old
      // r. With r = 1.0, q = 0.52 does not escalate; at 1.1 the same q gives 0.47, under 0.5, and
      // does.
      gen.dead_ratio = r * ratio_decay_;
      if (q < dead_fraction_limit_ && q / r < ratio_factor_) {
        Escalate(g);
        return;
      }
    }
  }
  if (g == 1 || g == 2) {
    const int64_t younger = generations_[g - 1].last_collection_time;
    if (younger > 0 && static_cast<float>(time) / static_cast<float>(younger) > time_growth_limit_) {
      next_generation_ = g + 1;
      return;
    }
  }
  next_generation_ = 0;
}

GCStats GCHeap::Stats() const {
  GCStats stats{};
  if (last_generation_ <= kPermanentGeneration && collection_finished_) {
    const GCGeneration& gen = generations_[last_generation_];
    stats.objects_touched = gen.last_marked;
    stats.objects_collected = gen.last_collected;
    stats.traversal_time = gen.last_collection_time;
  }
  stats.collection_time = collection_time_;
  stats.gc_frame = step_counter_;
  stats.generation_collected = last_generation_;
  stats.num_generations = kGenerationCount;
  for (int g = 0; g < kGenerationCount; ++g) {
    stats.num_objects_in_generation[g] = generations_[g].remembered_count;
  }
  return stats;
}

void RunFrameGC() {
  GCHeap* heap = GCHeap::current();
  if (!heap) return;
  if (heap->full_collection_mode()) {
    heap->CollectFull();
  } else {
    heap->SelectGeneration(-1);
  }
  // Runs even when the step above collected nothing.
  if (heap->frame_storage_release_hook()) heap->frame_storage_release_hook()();
}

}  // namespace zt
