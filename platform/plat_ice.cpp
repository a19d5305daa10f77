// The ICE agent layer over libnice (see plat_ice.h): the agent lives on its own GLib main
// loop; calls that can make libnice emit signals run there, so every callback comes from that
// one thread. The local description is taken once, right after gathering starts, and the
// candidates it already holds are not trickled again.
#include "platform/plat_ice.h"

#include <agent.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Wraps one libnice agent, with one stream of one component, and the thread that runs its GLib
// loop. Creation configures the agent before that thread exists; later the gathering, description,
// remote-candidate and selected-pair calls hand a job to the loop and wait for it, while sending
// goes to libnice straight from the caller's thread. Signals and received data come back through
// the callbacks on the loop thread. Gathering has to succeed before a local description can be
// read. Destruction cuts the callbacks off and leaves the loop thread to free the object.
struct PlatIceAgent {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Written by the loop thread before plat_ice_create returns, so on_loop never compares against
    // an unset id.
    std::thread::id loop_id;
    NiceAgent* nice = nullptr;
    guint stream = 0;
    PlatIceCallbacks callbacks{};
    void* user = nullptr;
    // Loop thread only.
    bool gathered = false;
    // True only while nice_agent_gather_candidates runs; candidates signalled from inside that
    // call are held, because the description that may contain them does not exist yet.
    bool in_gather = false;
    std::vector<std::string> held_during_gather;
    // Lines of local candidates found in the description; emit_candidate skips them.
    std::set<std::string> described;
    std::string description;
};

namespace {

constexpr guint k_component = 1;
constexpr guint k_stun_retransmissions = 7;

// Lives on the stack of the thread waiting in on_loop, so the loop must be finished with it before
// that thread can go on.
struct LoopJob {
    std::function<void()> fn;
    std::mutex lock;
    std::condition_variable done_cv;
    bool done = false;
};

gboolean run_job(gpointer data)
{
    auto* job = static_cast<LoopJob*>(data);
    job->fn();
    // The flag and the wake-up both happen under the lock: the waiter cannot leave its wait, and
    // so destroy the job, until this lock is released.
    std::lock_guard<std::mutex> hold(job->lock);
    job->done = true;
    job->done_cv.notify_one();
    return G_SOURCE_REMOVE;
}

// fn on the loop thread, waiting for it (at once when already there).
void on_loop(PlatIceAgent* a, std::function<void()> fn)
{
    // A callback that calls back into the agent is already on the loop thread; waiting there would
    // block the very loop that has to run the job.
    if (std::this_thread::get_id() == a->loop_id) {
        fn();
        return;
    }
    LoopJob job;
    job.fn = std::move(fn);
    g_main_context_invoke(a->context, run_job, &job);
    std::unique_lock<std::mutex> hold(job.lock);
    // The condition also covers a job that finished before the wait began, and wake-ups without
    // cause.
    job.done_cv.wait(hold, [&] { return job.done; });
}

// The resolved IPv4 text of host into out (NICE_ADDRESS_STRING_LEN), false when none.
bool resolve_ipv4(const char* host, char* out)
{
    NiceAddress addr;
    // A literal address skips the resolver, and a literal IPv6 address is refused without a
    // lookup.
    if (nice_address_set_from_string(&addr, host)) {
        if (nice_address_ip_version(&addr) != 4)
            return false;
        nice_address_to_string(&addr, out);
        return true;
    }
    GResolver* resolver = g_resolver_get_default();
    // This blocks the calling thread, so creating an agent can take as long as name resolution
    // does. A failed lookup gives a null list, the loop below does not run and the result is
    // false.
    GList* list = g_resolver_lookup_by_name(resolver, host, nullptr, nullptr);
    g_object_unref(resolver);
    bool found = false;
    for (GList* l = list; l && !found; l = l->next) {
        GInetAddress* ip = G_INET_ADDRESS(l->data);
        // IPv6 results are passed over; the first IPv4 one wins.
        if (g_inet_address_get_family(ip) != G_SOCKET_FAMILY_IPV4)
            continue;
        gchar* text = g_inet_address_to_string(ip);
        g_strlcpy(out, text, NICE_ADDRESS_STRING_LEN);
        g_free(text);
        found = true;
    }
    g_resolver_free_addresses(list);
    return found;
}

// The text doubles as the candidate's identity when it is compared with the description; an empty
// line means libnice gave none.
std::string candidate_line(NiceAgent* nice, NiceCandidate* c)
{
    gchar* sdp = nice_agent_generate_local_candidate_sdp(nice, c);
    std::string line = sdp ? sdp : "";
    g_free(sdp);
    return line;
}

void emit_candidate(PlatIceAgent* a, const std::string& line)
{
    if (a->described.count(line) || !a->callbacks.on_candidate)
        return;
    a->callbacks.on_candidate(a, line.c_str(), a->user);
}

void on_new_candidate(NiceAgent* nice, NiceCandidate* c, gpointer data)
{
    auto* a = static_cast<PlatIceAgent*>(data);
    if (c->transport != NICE_CANDIDATE_TRANSPORT_UDP)
        return;
    std::string line = candidate_line(nice, c);
    if (line.empty())
        return;
    // Held lines are sorted out at the end of plat_ice_gather_candidates; those signalled later go
    // straight to the caller.
    if (a->in_gather)
        a->held_during_gather.push_back(line);
    else
        emit_candidate(a, line);
}

void on_gathering_done(NiceAgent*, guint, gpointer data)
{
    auto* a = static_cast<PlatIceAgent*>(data);
    if (a->callbacks.on_gathering_done)
        a->callbacks.on_gathering_done(a, a->user);
}

void on_state(NiceAgent*, guint, guint, guint state, gpointer data)
{
    auto* a = static_cast<PlatIceAgent*>(data);
    // The state is libnice's own component state number, passed on unchanged.
    if (a->callbacks.on_state_changed)
        a->callbacks.on_state_changed(a, int(state), a->user);
}

void on_recv(NiceAgent*, guint, guint, guint len, gchar* buf, gpointer data)
{
    auto* a = static_cast<PlatIceAgent*>(data);
    if (a->callbacks.on_recv)
        a->callbacks.on_recv(a, buf, len, a->user);
}

// A null buffer or a zero size means the caller does not want this text and counts as success.
// Otherwise it must fit with its terminator: 16 bytes take at most 15 characters, and a longer
// text leaves an empty string, not a cut one.
bool copy_out(const std::string& text, char* buf, size_t size)
{
    if (!buf || size == 0)
        return true;
    if (text.size() >= size) {
        buf[0] = 0;
        return false;
    }
    memcpy(buf, text.c_str(), text.size() + 1);
    return true;
}

std::string address_text(const NiceAddress* addr)
{
    char ip[NICE_ADDRESS_STRING_LEN];
    nice_address_to_string(addr, ip);
    return std::string(ip) + ":" + std::to_string(nice_address_get_port(addr));
}

// Runs on the creating thread before the loop starts. False means the agent cannot be used and
// plat_ice_create gives up; a STUN or TURN host that does not resolve is only logged, since
// candidates from other sources can still connect. The stream must be added before the port range
// and the relay are set, because both are given by its id.
bool configure(PlatIceAgent* a, const PlatIceConfig* c)
{
    g_object_set(a->nice, "ice-tcp", FALSE, "ice-udp", TRUE, "upnp", FALSE, "controlling-mode",
                 c->controlling ? TRUE : FALSE, "force-relay", c->force_relay ? TRUE : FALSE, nullptr);
    // STUN's own retransmission count (RFC 5389) instead of libnice's 3: with 3 a check over a
    // relay whose round trip passes about 1.5 s never completes.
    g_object_set(a->nice, "stun-max-retransmissions", guint(k_stun_retransmissions), nullptr);
    char ip[NICE_ADDRESS_STRING_LEN];
    if (c->stun_host && c->stun_host[0]) {
        if (resolve_ipv4(c->stun_host, ip))
            g_object_set(a->nice, "stun-server", ip, "stun-server-port", guint(c->stun_port), nullptr);
        else
            fprintf(stderr, "plat_ice: STUN host %s does not resolve; gathering without it\n", c->stun_host);
    }
    if (c->bind_address && c->bind_address[0] && strcmp(c->bind_address, "0.0.0.0") != 0) {
        NiceAddress local;
        if (!nice_address_set_from_string(&local, c->bind_address) || nice_address_ip_version(&local) != 4)
            return false;
        nice_agent_add_local_address(a->nice, &local);
    }
    a->stream = nice_agent_add_stream(a->nice, 1);
    // libnice numbers streams from 1, so 0 is its failure value.
    if (a->stream == 0)
        return false;
    nice_agent_set_stream_name(a->nice, a->stream, "application");
    // Without a first port no range is set. A first port alone pins the component to it: 5000 with
    // an end of 0 gives the range 5000 to 5000.
    if (c->port_range_begin)
        nice_agent_set_port_range(a->nice, a->stream, k_component, c->port_range_begin,
                                  c->port_range_end ? c->port_range_end : c->port_range_begin);
    if (c->turn_host && c->turn_host[0]) {
        if (!resolve_ipv4(c->turn_host, ip))
            fprintf(stderr, "plat_ice: TURN host %s does not resolve; gathering without it\n", c->turn_host);
        else if (!nice_agent_set_relay_info(a->nice, a->stream, k_component, ip, c->turn_port,
                                            c->turn_username ? c->turn_username : "",
                                            c->turn_password ? c->turn_password : "", NICE_RELAY_TYPE_TURN_UDP))
            return false;
    }
    g_signal_connect(a->nice, "new-candidate-full", G_CALLBACK(on_new_candidate), a);
    g_signal_connect(a->nice, "candidate-gathering-done", G_CALLBACK(on_gathering_done), a);
    g_signal_connect(a->nice, "component-state-changed", G_CALLBACK(on_state), a);
    return nice_agent_attach_recv(a->nice, a->stream, k_component, a->context, on_recv, a);
}

} // namespace

PlatIceAgent* plat_ice_create(const PlatIceConfig* config)
{
    if (!config)
        return nullptr;
    auto* a = new PlatIceAgent;
    a->callbacks = config->callbacks;
    a->user = config->user;
    a->context = g_main_context_new();
    // Bound to the private context, the agent has its timers and sockets served by the loop thread
    // and not by the process's default loop.
    a->nice = nice_agent_new_full(a->context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_ICE_TRICKLE);
    // Neither the loop nor the thread exists yet, so only the agent and the context have to be
    // released here.
    if (!a->nice || !configure(a, config)) {
        if (a->nice)
            g_object_unref(a->nice);
        g_main_context_unref(a->context);
        delete a;
        return nullptr;
    }
    a->loop = g_main_loop_new(a->context, FALSE);
    std::mutex started_lock;
    std::condition_variable started_cv;
    bool started = false;
    // The start lock, condition and flag are captured by reference and live in this call's frame,
    // which is why it waits for started before returning. The agent pointer is captured by value,
    // since the thread outlives the call.
    a->thread = std::thread([&, a] {
        // Asynchronous GLib calls report to the thread's default context, so this brings the
        // completion of nice_agent_close_async back to this loop.
        g_main_context_push_thread_default(a->context);
        {
            std::lock_guard<std::mutex> hold(started_lock);
            a->loop_id = std::this_thread::get_id();
            started = true;
            started_cv.notify_one();
        }
        g_main_loop_run(a->loop);
        g_main_context_pop_thread_default(a->context);
        if (!a->nice) { // closed by plat_ice_destroy: the rest is this thread's to free
            g_main_loop_unref(a->loop);
            g_main_context_unref(a->context);
            delete a;
        }
    });
    std::unique_lock<std::mutex> hold(started_lock);
    started_cv.wait(hold, [&] { return started; });
    return a;
}

namespace {

// The agent goes once its TURN allocations are released, or after k_close_wait_ms when the
// server does not answer.
constexpr guint k_close_wait_ms = 500;

// Called both when the close completes and when the timer fires, whichever is first; the null
// pointer turns a second call into a no-op. It also tells the loop thread, once g_main_loop_run
// returns, that the object is its own to free.
void finish_close(PlatIceAgent* a)
{
    if (!a->nice)
        return;
    g_object_unref(a->nice);
    a->nice = nullptr;
    g_main_loop_quit(a->loop);
}

void on_closed(GObject*, GAsyncResult*, gpointer data)
{
    finish_close(static_cast<PlatIceAgent*>(data));
}

gboolean on_close_timeout(gpointer data)
{
    finish_close(static_cast<PlatIceAgent*>(data));
    return G_SOURCE_REMOVE;
}

} // namespace

void plat_ice_destroy(PlatIceAgent* agent)
{
    if (!agent)
        return;
    // Callbacks end here; the release of the TURN allocations goes on without the caller, and
    // the loop thread frees the rest when it is done (the owner's pump never waits on a
    // server). The thread cannot end before the close starts, so it is let go first.
    agent->thread.detach();
    // This waits for the close to be started, not for its end. Once it returns the loop thread may
    // free the object at any moment, so nothing after it may touch agent. Inside a callback the
    // job runs at once, and the object outlives that callback because it is freed only after the
    // loop has quit.
    on_loop(agent, [agent] {
        nice_agent_attach_recv(agent->nice, agent->stream, k_component, agent->context, nullptr, nullptr);
        // Matches on the data pointer given to g_signal_connect, so the handlers set in configure
        // go together.
        g_signal_handlers_disconnect_by_data(agent->nice, agent);
        nice_agent_close_async(agent->nice, on_closed, agent);
        // A source made by hand can be attached to the agent's own context; g_timeout_add would
        // use the default one, which this loop does not run.
        GSource* timer = g_timeout_source_new(k_close_wait_ms);
        g_source_set_callback(timer, on_close_timeout, agent, nullptr);
        g_source_attach(timer, agent->context);
        // The context took its own reference on attaching, so the timer still fires.
        g_source_unref(timer);
    });
}

int plat_ice_gather_candidates(PlatIceAgent* agent)
{
    if (!agent)
        return -1;
    int rc = -1;
    on_loop(agent, [&] {
        agent->in_gather = true;
        bool ok = nice_agent_gather_candidates(agent->nice, agent->stream);
        agent->in_gather = false;
        // The result stays -1, and without gathered set no description is given out.
        if (!ok)
            return;
        // Taken before any held candidate goes out, since its text decides which of them still
        // need sending.
        gchar* sdp = nice_agent_generate_local_sdp(agent->nice);
        agent->description = sdp ? sdp : "";
        g_free(sdp);
        GSList* locals = nice_agent_get_local_candidates(agent->nice, agent->stream, k_component);
        for (GSList* l = locals; l; l = l->next) {
            std::string line = candidate_line(agent->nice, static_cast<NiceCandidate*>(l->data));
            if (agent->description.find(line) != std::string::npos)
                agent->described.insert(line);
        }
        g_slist_free_full(locals, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
        // Set before the held lines are emitted, so a candidate callback can already read the
        // description.
        agent->gathered = true;
        std::vector<std::string> held;
        // Swapped out first, so a callback that comes back into the agent cannot change the list
        // being walked.
        held.swap(agent->held_during_gather);
        // If A and B were signalled during the call and the description holds only A, then A is in
        // described and only B is sent.
        for (const std::string& line : held)
            emit_candidate(agent, line);
        rc = 0;
    });
    return rc;
}

int plat_ice_get_local_description(PlatIceAgent* agent, char* buf, size_t size)
{
    if (!agent || !buf || size == 0)
        return -1;
    int rc = -1;
    on_loop(agent, [&] {
        // Before a successful gather buf is left as it was; a description that does not fit leaves
        // it empty. Both give -1.
        if (agent->gathered && copy_out(agent->description, buf, size))
            rc = 0;
    });
    return rc;
}

int plat_ice_set_remote_description(PlatIceAgent* agent, const char* sdp)
{
    if (!agent || !sdp)
        return -1;
    int rc = -1;
    on_loop(agent, [&] {
        gchar* ufrag = nullptr;
        gchar* pwd = nullptr;
        GSList* cands = nice_agent_parse_remote_stream_sdp(agent->nice, agent->stream, sdp, &ufrag, &pwd);
        // The credentials are required but candidates are not, as they may follow one by one
        // through plat_ice_add_remote_candidate.
        if (ufrag && pwd && ufrag[0] && pwd[0] &&
            nice_agent_set_remote_credentials(agent->nice, agent->stream, ufrag, pwd)) {
            rc = 0;
            // A negative count is libnice's failure. The credentials set just before stay in place
            // even then.
            if (cands && nice_agent_set_remote_candidates(agent->nice, agent->stream, k_component, cands) < 0)
                rc = -1;
        }
        g_free(ufrag);
        g_free(pwd);
        g_slist_free_full(cands, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    });
    return rc;
}

int plat_ice_add_remote_candidate(PlatIceAgent* agent, const char* line)
{
    if (!agent || !line)
        return -1;
    // The line is taken with or without its prefix: candidate:1 becomes a=candidate:1, the form
    // handed to the parser.
    std::string text = strncmp(line, "a=", 2) == 0 ? line : std::string("a=") + line;
    int rc = -1;
    on_loop(agent, [&] {
        NiceCandidate* c = nice_agent_parse_remote_candidate_sdp(agent->nice, agent->stream, text.c_str());
        if (!c)
            return;
        // A candidate of another transport parses but still gives -1, in line with ICE-TCP being
        // switched off in configure.
        if (c->transport == NICE_CANDIDATE_TRANSPORT_UDP) {
            // A list of one built on the stack, so only the candidate itself has to be freed.
            GSList one = {c, nullptr};
            if (nice_agent_set_remote_candidates(agent->nice, agent->stream, k_component, &one) >= 0)
                rc = 0;
        }
        nice_candidate_free(c);
    });
    return rc;
}

int plat_ice_set_remote_gathering_done(PlatIceAgent* agent)
{
    if (!agent)
        return -1;
    int rc = -1;
    // Tells libnice that no more remote candidates will come, so it need not keep waiting for them
    // before it gives up on a connection.
    on_loop(agent, [&] { rc = nice_agent_peer_candidate_gathering_done(agent->nice, agent->stream) ? 0 : -1; });
    return rc;
}

int plat_ice_send(PlatIceAgent* agent, const void* data, size_t size)
{
    // libnice takes the length as a guint, so a larger size is refused before the cast could
    // shorten it.
    if (!agent || !data || size == 0 || size > G_MAXUINT)
        return -1;
    gint sent = nice_agent_send(agent->nice, agent->stream, k_component, guint(size), static_cast<const gchar*>(data));
    // A datagram goes whole or not at all (libnice gives 0 when the socket would block).
    return sent == gint(size) ? sent : -1;
}

// The pair's candidates belong to libnice's loop, so they are read there.
static int selected_texts(PlatIceAgent* agent, bool lines, char* local, size_t local_size,
                          char* remote, size_t remote_size)
{
    if (!agent)
        return -1;
    int rc = -1;
    on_loop(agent, [&] {
        NiceCandidate* l = nullptr;
        NiceCandidate* r = nullptr;
        // Until libnice has selected a pair the result is -1 and both buffers stay untouched.
        if (!nice_agent_get_selected_pair(agent->nice, agent->stream, k_component, &l, &r) || !l || !r)
            return;
        std::string lt = lines ? candidate_line(agent->nice, l) : address_text(&l->addr);
        std::string rt = lines ? candidate_line(agent->nice, r) : address_text(&r->addr);
        // The remote text is copied even when the local one did not fit, so each buffer given ends
        // up either filled or emptied.
        bool ok = copy_out(lt, local, local_size);
        if (copy_out(rt, remote, remote_size) && ok)
            rc = 0;
    });
    return rc;
}

int plat_ice_get_selected_candidates(PlatIceAgent* agent, char* local, size_t local_size,
                                     char* remote, size_t remote_size)
{
    return selected_texts(agent, true, local, local_size, remote, remote_size);
}

int plat_ice_get_selected_addresses(PlatIceAgent* agent, char* local, size_t local_size,
                                    char* remote, size_t remote_size)
{
    return selected_texts(agent, false, local, local_size, remote, remote_size);
}
