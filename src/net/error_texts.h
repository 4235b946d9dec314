// The socket table's and the network builtins' texts: log lines (with their trailing newlines where they
// have one) and the messages of the script errors they raise.
#pragma once

namespace zt::net::texts {

// The socket table.
inline constexpr const char* kNoFreeSlot = "Cannot allocate any more sockets\n";
// The placeholders carry no numbers and are filled in the order they appear, so rewording a text
// so that two of them change places also means swapping the arguments wherever it is used.
inline constexpr const char* kTypeNotImplemented = "Socket type {} not implemented\n";
inline constexpr const char* kUdpCreateFailed = "Error creating UDP socket: {}\n";
inline constexpr const char* kServerCreateFailed = "Error creating TCP server: {}\n";
// The caller supplies the function's name without parentheses, since the text adds them.
inline constexpr const char* kConnectOnUdp = "{}() called on a UDP socket - unsupported\n";
// Takes three arguments: the host, the port and then the reason.
inline constexpr const char* kConnectFailed = "Error connecting to {} port {}: {}\n";
inline constexpr const char* kClientRefused = "Client Refused: {}\n";
inline constexpr const char* kSocketError = "Error on socket {}: {}\n";
// Reads the same as kSpecifiedSocketInvalid filled in with "network_destroy", so a change to the
// wording of one makes the two differ.
inline constexpr const char* kDestroyInvalid = "network_destroy: Specified socket {} is invalid\n";
inline constexpr const char* kOverBudget = "Warning: qxSocket network processing is taking too long, interrupting!\n";

// The builtins: a socket id that names no socket ("{}: Specified socket {} is invalid\n" with the builtin).
inline constexpr const char* kSpecifiedSocketInvalid = "{}: Specified socket {} is invalid\n";

// network_set_config.
inline constexpr const char* kUnrecognisedConfig = "network_set_config: Unrecognised config_value parameter {}\n";
// Has no trailing newline, unlike the log lines around it; the same goes for the WebSocket
// protocol texts below.
inline constexpr const char* kReliableUdp = "Reliable UDP is not implemented in ZTRT";
inline constexpr const char* kAvoidTimeWaitMisuse = "Invalid use of network_config_avoid_time_wait on socket {}\n";
inline constexpr const char* kMissingProtocol = "network_set_config: Missing WebSocket protocol argument";
inline constexpr const char* kProtocolOnNonWebSocket = "Attempt to set WebSocket protocol on a non-WebSocket socket";
inline constexpr const char* kProtocolOnServer = "Attempt to set WebSocket protocol on a WebSocket server";
inline constexpr const char* kProtocolAfterConnect =
    "Attempt to set WebSocket protocol after starting WebSocket connection";
// The name of the option comes first and the socket second.
inline constexpr const char* kMulticastMisuse = "Invalid use of {} on socket {}\n";
inline constexpr const char* kSizeLimitNeedsArgument =
    "network_set_config: network_config_message_size_limit requires an argument\n";

// The send builtins.
inline constexpr const char* kSendInvalidSocket = "Invalid socket {} passed to {}()\n";
// The offending value comes before the builtin's name here and in the texts on either side of it.
inline constexpr const char* kSendInvalidBuffer = "Invalid buffer {} passed to {}()\n";
inline constexpr const char* kSendNegativeSize = "Negative size ({}) passed to {}()\n";
// Here the order turns round: the builtin's name is first and the two sizes follow.
inline constexpr const char* kSendSizeClipped = "Size passed to {}() is larger than buffer size ({} vs {})\n";
inline constexpr const char* kSendFailed = "Error sending packet on socket {} ({})\n";
inline constexpr const char* kPacketOnUdp = "network_send_packet() called on UDP socket - unsupported\n";
inline constexpr const char* kSendDisconnected = "network_send_packet() called on disconnected socket\n";
// The counterpart of kRawOnPacketSocket: each reports a socket of one kind used with the builtin
// of the other.
inline constexpr const char* kPacketOnRaw =
    "network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n";
// This text and kRawBadOptions name their builtin themselves, take no arguments and end without a
// newline.
inline constexpr const char* kRawBothKinds =
    "network_send_raw() - Invalid combined use of network_send_binary and network_send_text";
inline constexpr const char* kRawBadOptions = "network_send_raw() - Invalid 'options' parameter";
inline constexpr const char* kRawOnUdp = "network_send_raw() called on UDP socket - unsupported\n";
inline constexpr const char* kRawOnPacketSocket =
    "network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n";
// The name is a placeholder here and in kUdpOnClosed, so one text can serve several builtins.
inline constexpr const char* kUdpOnNonUdp = "{}() called on NON-UDP socket\n";
inline constexpr const char* kUdpOnClosed = "{}() called on closed socket\n";

// network_resolve.
inline constexpr const char* kResolveFailed = "Error resolving '{}' in network_resolve ({})\n";
// Without a newline or placeholder, it can stand as the parenthesised reason in kResolveFailed,
// which brings its own newline.
inline constexpr const char* kResolveTooSlow = "DNS resolution took too long";

}  // namespace zt::net::texts
