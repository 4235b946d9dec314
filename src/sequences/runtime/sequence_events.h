// How sequences reach scripts: the event functions a sequence instance carries as own properties, the
// message events and moments its head passes (collected while the room step advances the instances and
// dispatched once all have advanced, messages first), and the message events of the sequences sprites carry.
#pragma once

#include <cstdint>

namespace zt {

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;

// Event types and subtypes with an event function: "event_pre_create" (14, 0), "event_create" (0, 0),
// "event_destroy" (1, 0), "event_clean_up" (12, 0) and "event_broadcast_message" (7, 76).
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventDestroy = 1;
inline constexpr int32_t kSequenceEventCleanUp = 12;
inline constexpr int32_t kSequenceEventPreCreate = 14;
inline constexpr int32_t kBroadcastEventType = 7;
inline constexpr int32_t kBroadcastMessageSubtype = 76;

// Calls the instance's own function for the event with the instance as self (its bound self, if any, is
// left as it was). Nothing for a null instance, one whose sequence is gone, or another event.
void CallSequenceInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
// The same for every running (neither paused nor finished) sequence instance of the current room, in the
// room's order; nothing without a current room.
void CallSequenceEventFunctions(int32_t type, int32_t subtype);

// Empty the pending lists (the sprite list with them: it is not dispatched); the storage stays.
void ClearSequenceMessageEvents();
void ClearSequenceMoments();
void ClearSpriteMessageEvents();

// Append the message-event and moment keyframes the instance's head passed in this step. A keyframe of
// another class raises "type error".
void CollectSequenceMessageEvents(CSequenceInstance* instance, const CSequence* sequence, int32_t element_id,
                                  double fps);
void CollectSequenceMoments(CSequenceInstance* instance, const CSequence* sequence, double fps);
// The same for a sequence a sprite carries, over a head moving from `from` to `to`.
void CollectSpriteMessageEvents(const CSequence* sequence, int32_t owner_id, double fps, float speed_factor,
                                float direction, float from, float to);
// The graphic track's feeder of the sprite list: the sprite of the key under the head, when it carries a
// sequence that times its frames.
void GatherGraphicSpriteEvents(CSequenceBaseTrack* track, const TrackEvalNode* node, const CSequence* outer,
                               const CSequenceInstance* instance, float head, float previous_head);

// Broadcast each pending message (the event data map set, every running sequence instance's
// "event_broadcast_message" called, then event (7, 76) of every instance that handles it), then call each
// pending moment's function with its sequence instance as self. A script error stops the list there.
void DispatchSequenceMessageEvents();
void DispatchSequenceMoments();

// The room step's lists around the update of its sequence elements: all three emptied before, then the
// messages and the moments dispatched once after.
void ClearStepEvents();
void DispatchStepEvents();

// The number of entries waiting in each list.
int32_t PendingSequenceMessageEvents();
int32_t PendingSequenceMoments();
int32_t PendingSpriteMessageEvents();

}  // namespace zt
