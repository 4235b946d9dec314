// Sequences on room layers: the phase-1 update of a room's sequence elements and the element kind's layer
// component. What the appliers, drawers and scripts read of the elements is sequence_element_reads.h.
#pragma once

namespace zt {

class CRoomZT;

// Phase 1 of the room step: updates every listed sequence element of the room, dispatches the collected
// message events and moments, then runs the instance timeline step.
void UpdateSequenceLayers(CRoomZT* room);

// The element kind: the reader and writer of the "ZT.Resources.sequence" layer component.
void RegisterSequenceElementKind();

}  // namespace zt
