// Networking: the socket library zt::net. Addresses and their text forms, the byte buffer network data
// travels in, the socket interfaces and their non-blocking dispatcher over poll(2), cross-thread wake-ups,
// host names resolved off the main thread through c-ares, IPv6 link-local multicast scopes, and the
// system's error texts; TCP and UDP sockets, TCP servers, the packet transport, and WebSocket server and client
// transports; and the socket table scripts reach them through, with the network builtins.
#pragma once

// ---- Addresses: Address, IPv6Address, bad_address, parse_ipv4, format_ipv4, and the conversions to and
// from socket addresses.
#include "net/address.h"

// ---- NetBuffer.
#include "net/net_buffer.h"

// ---- The socket interfaces (Socket, StreamSocket, TCPSocket, MessageSocket, DatagramSocket, UDPSocket,
// Server) and PollRequest.
#include "net/socket.h"

// ---- Sockets over POSIX: TCPSocket_Posix, UDPSocket_Posix (kBroadcastHost), TCPServer_Posix with
// create_tcp_server.
#include "net/tcp_server.h"
#include "net/tcp_socket.h"
#include "net/udp_socket.h"

// ---- The packet transport: ZTK_Transport, its handshake blocks and packet header.
#include "net/ztk_transport.h"

// ---- WebSocket: the WebSocket interface, WebSocket_Transport (server side), WebSocket_Client (ws:// and
// wss://), the frame layer they share, and TLSStream_OpenSSL under wss.
#include "net/tls_stream.h"
#include "net/websocket_client.h"
#include "net/websocket_frames.h"
#include "net/websocket_transport.h"

// ---- Polling and dispatch: SocketPoll_poll, EventSocket_eventfd, SocketDispatcher.
#include "net/event_socket.h"
#include "net/socket_dispatcher.h"
#include "net/socket_poll.h"

// ---- Hostname resolution: HostnameResolver_cares.
#include "net/hostname_resolver.h"

// ---- IPv6 multicast scopes: MulticastAddressEnumerator_netlink.
#include "net/multicast_scopes.h"

// ---- System error texts and the socket-library user count.
#include "net/system_errors.h"

namespace zt {

// ---- Scripts: the seventeen network builtins over the socket table, whose connections, data and
// disconnects arrive as async networking events (subtype 68).
struct BuiltinFamily;
extern const BuiltinFamily kNetworkFamily;

// Makes the subsystem's state in the installed runtime and hooks it into the program: start-up opens the
// c-ares channel and starts watching address changes, every step rescans the multicast scopes when asked
// and drives the script sockets (at most 32 ms of dispatch passes), shutdown gives both back.
void MakeNetWorld();

}  // namespace zt
