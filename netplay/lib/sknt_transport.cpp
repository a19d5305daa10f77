// The four datagram carriers of a session (a direct UDP socket, the LAN hub, one ICE agent,
// the ICE hub), the receive path through the link simulator, and the input ring. The hubs
// check what they relay: only datagrams of the session (its tag and word) from the address
// that holds the claimed slot reach the session or the other guests.
#include "netplay/lib/sknt_transport.h"

#include "netplay/lib/sknt_proto_bytes.h"

#include <cstring>

namespace {

// Shortest datagram the hub paths look into; checking it first keeps the reads of the type at byte
// 4 and the slot at byte 10 inside the datagram.
constexpr int k_header_with_trailer = 14;
// Refused datagrams read in one receive before it reports nothing, so a flood at the hub's
// port cannot hold the pump.
constexpr int k_refuse_budget = 256;

// Compares the stored network-order fields as they are; only equality matters, so no byte swap is
// needed.
bool same_addr(const SkntSockaddrIn& a, const SkntSockaddrIn& b)
{
    return a.family == b.family && a.port_be == b.port_be && a.addr_be == b.addr_be;
}

// For these two types the hubs read no slot claim from byte 10; the sender is known by its bound
// address or its agent alone.
bool carries_no_slot(uint16_t type)
{
    return type == SKNT_MSG_START || type == SKNT_MSG_DELAY_SYNC;
}

// Does no length check of its own, so a caller must have seen at least six bytes.
uint16_t datagram_type(const uint8_t* p)
{
    return sknt_bytes::get16(p + 4);
}

// The guest slot 1..7 whose live binding is this address, or -1.
int hub_slot_of(const SkntTransport* t, const SkntSockaddrIn& from)
{
    // At most one slot can match, because hub_admit refuses an address that claims a second slot
    // while it still holds one. Slot 0 is this side and is skipped.
    for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++)
        if (t->slot_known[s] && same_addr(t->slot_addr[s], from))
            return s;
    return -1;
}

// Whether the LAN hub takes this datagram; binds or refreshes the sender's slot when it does.
bool hub_admit(SkntTransport* t, const uint8_t* p, int n, const SkntSockaddrIn& from)
{
    // Must come before the decode and the read of p[10], which rely on this length.
    if (n < k_header_with_trailer)
        return false;
    static thread_local SkntMsg msg;
    // Both the tag and the session word must match before any slot state is touched, so a foreign
    // datagram can neither take a binding nor keep one alive.
    if (sknt_proto_decode(p, size_t(n), t->hub_tag, &msg) != 0 || msg.session != t->hub_session)
        return false;
    uint64_t now = sknt_os_monotonic_ms();
    int holder = hub_slot_of(t, from);
    // With no claim to bind from, the address must already hold a slot; the datagram then counts
    // as a sign of life for that slot.
    if (carries_no_slot(msg.type)) {
        if (holder < 0)
            return false;
        t->slot_last_valid_ms[holder] = now;
        return true;
    }
    int slot = p[10];
    if (slot < 1 || slot >= SKNT_TRANSPORT_SLOTS)
        return false; // slot 0 is this side; higher slots have no binding to answer
    if (holder >= 0 && holder != slot)
        return false; // one address speaks for one slot
    // A bound slot moves to a new address only after a quiet spell. With the last valid datagram
    // at 10,000 ms, a claim from elsewhere is refused at 11,999 ms and takes the slot at 12,000
    // ms.
    if (t->slot_known[slot] && !same_addr(t->slot_addr[slot], from) &&
        now - t->slot_last_valid_ms[slot] < SKNT_HUB_REBIND_MS)
        return false;
    // Reached for a free slot, for the holder itself and for a takeover; the same three stores
    // bind, refresh or rebind.
    t->slot_addr[slot] = from;
    t->slot_known[slot] = 1;
    t->slot_last_valid_ms[slot] = now;
    t->peer_known = 1;
    return true;
}

// Whether a learning transport takes this sender: anyone when it expects nobody.
bool expected_sender(const SkntTransport* t, const SkntSockaddrIn& from)
{
    // An empty list means no restriction, not that everybody is refused.
    if (t->expect_count == 0)
        return true;
    for (int i = 0; i < t->expect_count; i++) {
        const SkntSockaddrIn& e = t->expect_addr[i];
        if (e.addr_be == from.addr_be && (e.port_be == 0 || e.port_be == from.port_be))
            return true;
    }
    return false;
}

// Reads until a datagram is accepted, the socket runs dry or the refusal budget is spent. On a hub
// it also relays the accepted datagram, so the caller gets it after it was sent on to the other
// guests.
int recv_udp(SkntTransport* t, uint8_t* buf, int cap, SkntSockaddrIn* from)
{
    int refused = 0;
    for (;;) {
        int wb = 0;
        int n = sknt_os_recvfrom(t->socket, buf, cap, from, &wb);
        // A socket that would block is the normal end of the queue and gives 0; other receive
        // failures give -1.
        if (n < 0)
            return wb ? 0 : -1;
        if (!t->hub) {
            if (t->peer_known && !same_addr(*from, t->peer_addr))
                continue;
            // While no peer is fixed, only expected senders get through, so an unexpected one can
            // never become the pending peer.
            if (!t->peer_known && !expected_sender(t, *from)) {
                t->learn_refused++;
                // Returning 0 here does not mean the queue is empty: the rest stays in the socket
                // for the next call.
                if (++refused >= k_refuse_budget)
                    return 0;
                continue;
            }
            return n;
        }
        if (hub_admit(t, buf, n, *from)) {
            // The bytes go out unchanged to every bound guest but the sender. Send results are
            // ignored, so a failed relay is simply a lost datagram for that guest.
            for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++)
                if (t->slot_known[s] && !same_addr(t->slot_addr[s], *from))
                    sknt_os_sendto(t->socket, buf, n, &t->slot_addr[s]);
            return n;
        }
        t->hub_refused++;
        if (++refused >= k_refuse_budget)
            return 0;
    }
}

// Takes one datagram from the agents in turn and relays it to the others. It reports 0 when no
// agent has a usable one, and never an error.
int recv_ice_hub(SkntTransport* t, uint8_t* buf, size_t cap)
{
    for (int i = 0; i < SKNT_TRANSPORT_SLOTS; i++) {
        // The walk starts after the agent served last, so a busy guest cannot starve the others.
        // With next_hub_slot at 6 the order is 6, 7, 0, 1 to 5, and 0 is passed over.
        int slot = (t->next_hub_slot + i) % SKNT_TRANSPORT_SLOTS;
        void* agent = t->hub_agents[slot];
        if (slot == 0 || !agent)
            continue;
        size_t n = 0;
        // A refused datagram does not end this agent's turn; it is read on until it yields a
        // usable one or has nothing waiting.
        while (t->ice_recv(agent, buf, cap, &n) == 0) {
            if (n < size_t(k_header_with_trailer) || n > cap)
                continue;
            // The agent's link is the slot: a datagram speaking for another slot is forged.
            if (!carries_no_slot(datagram_type(buf)) && buf[10] != slot) {
                t->hub_refused++;
                continue;
            }
            t->slot_known[slot] = 1;
            t->peer_known = 1;
            for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++)
                if (s != slot && t->hub_agents[s])
                    t->ice_send(t->hub_agents[s], buf, n);
            // After slot 7 this wraps to 0, which the walk skips, so slot 1 comes next.
            t->next_hub_slot = (slot + 1) % SKNT_TRANSPORT_SLOTS;
            return int(n);
        }
    }
    return 0;
}

// One datagram by kind, with its source address when it has one.
int transport_recv_raw(SkntTransport* t, uint8_t* buf, size_t cap, SkntSockaddrIn* from, bool* has_from)
{
    *has_from = false;
    // The socket call takes an int length, so a larger capacity is capped at 1 GiB before the
    // conversion.
    int icap = cap > size_t(1) << 30 ? 1 << 30 : int(cap);
    switch (t->kind) {
    case SKNT_TRANSPORT_UDP: {
        if (!sknt_os_socket_valid(t->socket))
            return -1;
        int n = recv_udp(t, buf, icap, from);
        *has_from = n > 0;
        return n;
    }
    case SKNT_TRANSPORT_ICE: {
        size_t n = 0;
        // A missing function or agent looks the same to the caller as an idle link, not like an
        // error.
        if (!t->ice_recv || !t->single_agent || t->ice_recv(t->single_agent, buf, cap, &n) != 0)
            return 0;
        // Never reports more bytes than the buffer can hold, even if the agent names a larger
        // length.
        return n > cap ? int(cap) : int(n);
    }
    case SKNT_TRANSPORT_ICE_HUB:
        return recv_ice_hub(t, buf, cap);
    default:
        return -1;
    }
}

} // namespace

// Must run before the first start or shutdown: shutdown acts on kind and on the simulator pointer,
// which would otherwise be garbage.
void sknt_transport_init(SkntTransport* t)
{
    if (!t)
        return;
    memset(t, 0, sizeof *t);
    // Set apart from the zeroing because 0 can be a real descriptor number.
    t->socket = SKNT_SOCKET_INVALID;
}

void sknt_transport_shutdown(SkntTransport* t)
{
    if (!t)
        return;
    // Only the UDP kind owns its socket. ICE agents belong to the caller: they are forgotten
    // below, not closed.
    if (t->kind == SKNT_TRANSPORT_UDP)
        sknt_os_socket_destroy(&t->socket);
    t->socket = SKNT_SOCKET_INVALID;
    t->kind = SKNT_TRANSPORT_NONE;
    t->peer_known = t->pending_peer_seen = t->learn_peer = t->hub = 0;
    memset(t->slot_known, 0, sizeof t->slot_known);
    memset(t->slot_addr, 0, sizeof t->slot_addr);
    memset(t->slot_last_valid_ms, 0, sizeof t->slot_last_valid_ms);
    t->ice_send = nullptr;
    t->ice_recv = nullptr;
    t->single_agent = nullptr;
    memset(t->hub_agents, 0, sizeof t->hub_agents);
    t->next_hub_slot = 0;
    t->hub_tag = t->hub_session = 0;
    // A count of 0 lifts the sender restriction; the old entries can stay, since reads stop at the
    // count. The two refusal counters are not reset here and run on across restarts until the next
    // init.
    t->expect_count = 0;
    sknt_netsim_destroy(t->netsim);
    t->netsim = nullptr;
    // Lets the first receive after a restart create a new simulator.
    t->netsim_created = 0;
}

int lan_bind_socket(SkntTransport* t, const char* bind_text)
{
    if (!t)
        return -1;
    // Makes a start on a running transport release the old socket first, and leaves every failure
    // below with kind NONE.
    sknt_transport_shutdown(t);
    sknt_os_startup();
    char host[128];
    uint16_t port = 0;
    SkntSockaddrIn addr;
    if (sknt_os_parse_hostport(bind_text, host, sizeof host, &port) != 0 ||
        sknt_os_resolve_sockaddr(host, port, &addr) != 0)
        return -1;
    SkntSocket s = sknt_os_socket_create_dgram();
    if (!sknt_os_socket_valid(s))
        return -1;
    // No SO_REUSEADDR: a second program binding a running match's port must be refused, not
    // given half of the match's datagrams.
    sknt_os_setsockopt_recvbuf(s, SKNT_TRANSPORT_RECVBUF);
    // Non-blocking mode is essential: recv_udp reads until the socket would block, so a blocking
    // socket would hang the pump once its queue is empty.
    if (sknt_os_bind(s, &addr) != 0 || sknt_os_set_nonblocking(s) != 0) {
        sknt_os_socket_destroy(&s);
        return -1;
    }
    // The transport takes the socket over only now, which is why the failure path above has to
    // close the local handle itself.
    t->socket = s;
    t->kind = SKNT_TRANSPORT_UDP;
    return 0;
}

int sknt_transport_start_lan(SkntTransport* t, const char* bind_text, const char* peer_text)
{
    if (lan_bind_socket(t, bind_text) != 0)
        return -1;
    if (peer_text && peer_text[0]) {
        char host[128];
        uint16_t port = 0;
        // Unlike the expected-sender list, a peer needs a real port, because datagrams are sent to
        // it.
        if (sknt_os_parse_hostport(peer_text, host, sizeof host, &port) != 0 || port == 0 ||
            sknt_os_resolve_sockaddr(host, port, &t->peer_addr) != 0) {
            // The bind has already succeeded here, so it is undone to release the port.
            sknt_os_socket_destroy(&t->socket);
            t->kind = SKNT_TRANSPORT_NONE;
            return -1;
        }
        t->peer_known = 1;
        return 0;
    }
    // Until sknt_transport_accept_pending_peer fixes a peer, sends on this transport return -1.
    t->peer_known = 0;
    t->learn_peer = 1;
    return 0;
}

int sknt_transport_start_lan_hub(SkntTransport* t, const char* bind_text, uint32_t tag, uint32_t session)
{
    if (lan_bind_socket(t, bind_text) != 0)
        return -1;
    t->peer_known = 0;
    t->learn_peer = 0;
    // These fields are set after the bind, because the shutdown inside lan_bind_socket clears
    // them.
    t->hub = 1;
    t->hub_tag = tag;
    t->hub_session = session;
    return 0;
}

int sknt_transport_start_ice_hub(SkntTransport* t, SkntIceSendFn send, SkntIceRecvFn recv, void* const agents[8])
{
    if (!t || !send || !recv || !agents)
        return -1;
    sknt_transport_shutdown(t);
    bool any = false;
    // Copies the pointers only; the agents must outlive their use here. Entry 0 is not read.
    for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++) {
        t->hub_agents[s] = agents[s];
        any = any || agents[s];
    }
    if (!any)
        return -1;
    // The kind is set after the agent check, so a call without agents leaves NONE behind.
    t->kind = SKNT_TRANSPORT_ICE_HUB;
    t->ice_send = send;
    t->ice_recv = recv;
    t->peer_known = 0;
    t->learn_peer = 0;
    t->hub = 1;
    return 0;
}

int sknt_transport_send(SkntTransport* t, const void* data, size_t length)
{
    if (!t || !data || length == 0)
        return -1;
    // Hubs report the last success and hide single failures: results of 100, 100 and -1 from three
    // guests give 100.
    int last = 0;
    switch (t->kind) {
    case SKNT_TRANSPORT_ICE_HUB:
        for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++)
            if (t->hub_agents[s]) {
                int r = t->ice_send(t->hub_agents[s], data, length);
                if (r > 0)
                    last = r;
            }
        return last;
    case SKNT_TRANSPORT_ICE:
        return t->ice_send && t->single_agent ? t->ice_send(t->single_agent, data, length) : -1;
    case SKNT_TRANSPORT_UDP:
        if (!sknt_os_socket_valid(t->socket) || length > size_t(SKNT_PROTO_MAX_DATAGRAM))
            return -1;
        if (t->hub) {
            for (int s = 1; s < SKNT_TRANSPORT_SLOTS; s++)
                if (t->slot_known[s]) {
                    int r = sknt_os_sendto(t->socket, data, int(length), &t->slot_addr[s]);
                    if (r > 0)
                        last = r;
                }
            return last;
        }
        // A direct transport still learning has nobody to send to.
        return t->peer_known ? sknt_os_sendto(t->socket, data, int(length), &t->peer_addr) : -1;
    default:
        return -1;
    }
}

int sknt_transport_recv(SkntTransport* t, void* buf, size_t capacity)
{
    if (!t || !buf || capacity == 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buf);
    // The ICE hub returns before the simulator is created or asked, so its datagrams are never
    // held.
    if (t->kind == SKNT_TRANSPORT_ICE_HUB)
        return recv_ice_hub(t, out, capacity);
    if (!t->netsim_created) {
        t->netsim = sknt_netsim_create();
        // Set even when creation returned null, so a failed attempt is not repeated on each
        // receive; the plain path below then serves instead.
        t->netsim_created = 1;
    }
    SkntSockaddrIn from{};
    bool has_from = false;
    int result;
    if (!t->netsim) {
        result = transport_recv_raw(t, out, capacity, &from, &has_from);
        if (result <= 0)
            return result;
    } else {
        sknt_netsim_heartbeat(t->netsim);
        // The datagram lands here first because the simulator may keep it, in which case the
        // caller's buffer must stay untouched.
        uint8_t tmp[SKNT_PROTO_MAX_DATAGRAM];
        for (;;) {
            int n = transport_recv_raw(t, tmp, sizeof tmp, &from, &has_from);
            if (n <= 0) {
                // Held datagrams are asked for only once the carrier has nothing new. One that is
                // due is still delivered when the carrier failed; the -1 shows up when none is
                // left.
                int due = sknt_netsim_due(t->netsim, out, int(capacity > 1 << 30 ? 1 << 30 : capacity), &from);
                if (due <= 0)
                    return n < 0 ? -1 : 0;
                // A family of 0 counts as no sender address, so the pending peer below is left
                // alone.
                has_from = from.family != 0;
                result = due;
                break;
            }
            // Non-zero means the simulator kept the datagram, so the loop reads the next one.
            if (sknt_netsim_hold(t->netsim, tmp, n, has_from ? &from : nullptr))
                continue;
            if (size_t(n) > capacity)
                continue; // does not fit: as if it were lost
            memcpy(out, tmp, size_t(n));
            result = n;
            break;
        }
    }
    // Only notes the sender; the owner decides whether the datagram was good. Each later datagram
    // overwrites the note, so a peer has to be accepted before the next receive.
    if (has_from && !t->hub && t->learn_peer && !t->peer_known) {
        t->pending_peer_addr = from;
        t->pending_peer_seen = 1;
    }
    return result;
}

void sknt_transport_accept_pending_peer(SkntTransport* t)
{
    // A repeated call changes nothing, as the first one sets peer_known; from then on recv_udp
    // drops other senders.
    if (!t || t->hub || !t->learn_peer || t->peer_known || !t->pending_peer_seen)
        return;
    t->peer_addr = t->pending_peer_addr;
    t->peer_known = 1;
    t->pending_peer_seen = 0;
}

int sknt_transport_expect_peers(SkntTransport* t, const char* list)
{
    if (!t || t->kind != SKNT_TRANSPORT_UDP || t->hub || !t->learn_peer || !list || !list[0])
        return -1;
    // Parsed aside and copied only after the whole list has passed, so a bad item leaves the
    // earlier expectations in force.
    SkntSockaddrIn got[SKNT_TRANSPORT_SLOTS - 1];
    int count = 0;
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? size_t(end - p) : std::strlen(p);
        char item[128], host[128];
        // Refuses an empty item as in "a,,b", one too long for the buffer, and an eighth address.
        if (len == 0 || len >= sizeof item || count == SKNT_TRANSPORT_SLOTS - 1)
            return -1;
        std::memcpy(item, p, len);
        item[len] = 0;
        uint16_t port = 0;
        if (std::strchr(item, ':')) {
            if (sknt_os_parse_hostport(item, host, sizeof host, &port) != 0)
                return -1;
        } else {
            // Without a colon the port stays 0, which expected_sender reads as any port. The copy
            // includes the terminator and fits, as both buffers have the same size.
            std::memcpy(host, item, len + 1);
        }
        if (!host[0] || std::strcmp(host, "0.0.0.0") == 0 || sknt_os_resolve_sockaddr(host, port, &got[count]) != 0)
            return -1;
        count++;
        p = end ? end + 1 : p + len;
    }
    std::memcpy(t->expect_addr, got, sizeof(SkntSockaddrIn) * size_t(count));
    t->expect_count = count;
    return 0;
}

void sknt_ring_clear(SkntInputRing* ring)
{
    if (ring)
        memset(ring, 0, sizeof *ring);
}

void sknt_ring_store(SkntInputRing* ring, const SkntInput* entry)
{
    if (!ring || !entry || !entry->valid)
        return;
    // Replaces whatever tick held this place: ticks 5 and 133 both map to entry 5, and the one
    // stored last wins.
    ring->entries[entry->tick % SKNT_RING_SIZE] = *entry;
}

int sknt_ring_get(const SkntInputRing* ring, uint32_t tick, SkntInput* out)
{
    if (!ring)
        return 0;
    const SkntInput& e = ring->entries[tick % SKNT_RING_SIZE];
    // The tick must be compared as well as the flag: with tick 5 stored, asking for 133 reaches
    // the same entry and must fail. A null out makes the call a plain presence test.
    if (!e.valid || e.tick != tick)
        return 0;
    if (out)
        *out = e;
    return 1;
}

uint32_t sknt_ring_highest_valid(const SkntInputRing* ring)
{
    uint32_t best = 0;
    if (!ring)
        return 0;
    // All entries are scanned, since after a wrap the index order is no longer the tick order. A
    // result of 0 can also mean that tick 0 is the highest stored.
    for (const SkntInput& e : ring->entries)
        if (e.valid && e.tick > best)
            best = e.tick;
    return best;
}
