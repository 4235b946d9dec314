// The numbers of the engine's source layer: error codes, source states and properties, distance models and
// sample formats. The engine's own additions sit beside the classic values (0x101A-0x101C, 0x102C, 0x102D,
// 0xC000, 0xD007, 0xD008, 0xE000).
#pragma once

#include <cstdint>

namespace zt {

// Error codes left in the context's and the thread's last-AL-error words.
inline constexpr int32_t AL_NO_ERROR = 0;
inline constexpr int32_t AL_INVALID_NAME = 0xA001;
inline constexpr int32_t AL_INVALID_ENUM = 0xA002;
inline constexpr int32_t AL_INVALID_VALUE = 0xA003;
inline constexpr int32_t AL_INVALID_OPERATION = 0xA004;
inline constexpr int32_t AL_OUT_OF_MEMORY = 0xA005;

// Source states.
inline constexpr int32_t AL_INITIAL = 0x1011;
inline constexpr int32_t AL_PLAYING = 0x1012;
inline constexpr int32_t AL_PAUSED = 0x1013;
inline constexpr int32_t AL_STOPPED = 0x1014;
inline constexpr int32_t AL_STARTING = 0x101A;  // waits for data, then enters its pending state
inline constexpr int32_t AL_STOPPING = 0x101B;  // fades to silence, then stops

// Source properties.
inline constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
inline constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
inline constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
inline constexpr int32_t AL_PITCH = 0x1003;
inline constexpr int32_t AL_POSITION = 0x1004;
inline constexpr int32_t AL_DIRECTION = 0x1005;
inline constexpr int32_t AL_VELOCITY = 0x1006;
inline constexpr int32_t AL_LOOPING = 0x1007;
inline constexpr int32_t AL_BUFFER = 0x1009;
inline constexpr int32_t AL_GAIN = 0x100A;
inline constexpr int32_t AL_MIN_GAIN = 0x100D;
inline constexpr int32_t AL_MAX_GAIN = 0x100E;
inline constexpr int32_t AL_SOURCE_STATE = 0x1010;
inline constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
inline constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
inline constexpr int32_t AL_PENDING_STATE = 0x101C;
inline constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
inline constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
inline constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
inline constexpr int32_t AL_MAX_DISTANCE = 0x1023;
inline constexpr int32_t AL_SEC_OFFSET = 0x1024;
inline constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
inline constexpr int32_t AL_BYTE_OFFSET = 0x1026;
inline constexpr int32_t AL_SOURCE_TYPE = 0x1027;
inline constexpr int32_t AL_STATIC = 0x1028;
inline constexpr int32_t AL_STREAMING = 0x1029;
inline constexpr int32_t AL_UNDETERMINED = 0x1030;
inline constexpr int32_t AL_LINKED_SOURCE = 0x102C;
inline constexpr int32_t AL_REPORT_PROCESSED = 0x102D;
inline constexpr int32_t AL_DOPPLER_SCALE = 0xC000;
inline constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
inline constexpr int32_t AL_SPATIAL_BYPASS = 0xE000;

// Distance models.
inline constexpr int32_t AL_NONE = 0;
inline constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
inline constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
inline constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
inline constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
inline constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
inline constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
inline constexpr int32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
inline constexpr int32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Sample formats: the format table's rows are channel layouts, its columns bytes per sample.
inline constexpr uint32_t AL_FORMAT_MONO8 = 0x1100;
inline constexpr uint32_t AL_FORMAT_MONO16 = 0x1101;
inline constexpr uint32_t AL_FORMAT_STEREO8 = 0x1102;
inline constexpr uint32_t AL_FORMAT_STEREO16 = 0x1103;
inline constexpr uint32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
inline constexpr uint32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
inline constexpr uint32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
inline constexpr uint32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
inline constexpr uint32_t AL_FORMAT_QUAD8 = 0x1204;
inline constexpr uint32_t AL_FORMAT_QUAD16 = 0x1205;
inline constexpr uint32_t AL_FORMAT_QUAD32 = 0x1206;
inline constexpr uint32_t AL_FORMAT_51CHN8 = 0x120A;
inline constexpr uint32_t AL_FORMAT_51CHN16 = 0x120B;
inline constexpr uint32_t AL_FORMAT_51CHN32 = 0x120C;
inline constexpr uint32_t AL_FORMAT_61CHN8 = 0x120D;
inline constexpr uint32_t AL_FORMAT_61CHN16 = 0x120E;
inline constexpr uint32_t AL_FORMAT_61CHN32 = 0x120F;
inline constexpr uint32_t AL_FORMAT_71CHN8 = 0x1210;
inline constexpr uint32_t AL_FORMAT_71CHN16 = 0x1211;
inline constexpr uint32_t AL_FORMAT_71CHN32 = 0x1212;

// Device queries.
inline constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;

// The format of a layout (1, 2, 4, 6, 7 or 8 channels) and a sample width (1, 2, 4 or 8 bytes); 0 when the
// table has no such cell.
uint32_t FormatFor(int32_t channels, int32_t bytes_per_sample);
// Channels of any format value (0 when unknown) and its bytes per sample (0 when unknown).
int32_t FormatChannels(uint32_t format);
int32_t FormatBytesPerSample(uint32_t format);

}  // namespace zt
