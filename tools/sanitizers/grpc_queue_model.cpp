// ThreadSanitizer builds only. gRPC is not instrumented, so the sanitizer
// cannot see how a completion queue hands an operation from the thread that
// started it to the thread that takes its event from the queue; without
// that, every call looks like a race between the two: on the call's
// operation set (gRPC's header code, compiled into ours) and on whatever the
// caller prepared for the completion. These wrappers tell it what the queue
// guarantees: handing a tag to gRPC releases it, taking the tag's event from
// a queue acquires it. They stand in front of gRPC's own functions (the
// executable comes first in symbol lookup) and call them unchanged.

#include <dlfcn.h>
#include <grpc/grpc.h>
#include <sanitizer/tsan_interface.h>

#include <cstdlib>

namespace {

template <class F>
F real(const char* name) {
    void* f = ::dlsym(RTLD_NEXT, name);
    if (f == nullptr) std::abort();  // only called by gRPC, so it is loaded
    return reinterpret_cast<F>(f);
}

grpc_event taken(grpc_event event) {
    if (event.type == GRPC_OP_COMPLETE) __tsan_acquire(event.tag);
    return event;
}

}  // namespace

extern "C" {

grpc_call_error grpc_call_start_batch(grpc_call* call, const grpc_op* ops, size_t nops, void* tag, void* reserved) {
    static const auto f = real<decltype(&grpc_call_start_batch)>("grpc_call_start_batch");
    __tsan_release(tag);
    return f(call, ops, nops, tag, reserved);
}

grpc_event grpc_completion_queue_next(grpc_completion_queue* cq, gpr_timespec deadline, void* reserved) {
    static const auto f = real<decltype(&grpc_completion_queue_next)>("grpc_completion_queue_next");
    return taken(f(cq, deadline, reserved));
}

grpc_event grpc_completion_queue_pluck(grpc_completion_queue* cq, void* tag, gpr_timespec deadline, void* reserved) {
    static const auto f = real<decltype(&grpc_completion_queue_pluck)>("grpc_completion_queue_pluck");
    return taken(f(cq, tag, deadline, reserved));
}

void grpc_channel_watch_connectivity_state(grpc_channel* channel, grpc_connectivity_state last_observed_state,
                                           gpr_timespec deadline, grpc_completion_queue* cq, void* tag) {
    static const auto f =
        real<decltype(&grpc_channel_watch_connectivity_state)>("grpc_channel_watch_connectivity_state");
    __tsan_release(tag);
    f(channel, last_observed_state, deadline, cq, tag);
}

grpc_call_error grpc_server_request_call(grpc_server* server, grpc_call** call, grpc_call_details* details,
                                         grpc_metadata_array* request_metadata, grpc_completion_queue* cq_bound_to_call,
                                         grpc_completion_queue* cq_for_notification, void* tag_new) {
    static const auto f = real<decltype(&grpc_server_request_call)>("grpc_server_request_call");
    __tsan_release(tag_new);
    return f(server, call, details, request_metadata, cq_bound_to_call, cq_for_notification, tag_new);
}

grpc_call_error grpc_server_request_registered_call(grpc_server* server, void* registered_method, grpc_call** call,
                                                    gpr_timespec* deadline, grpc_metadata_array* request_metadata,
                                                    grpc_byte_buffer** optional_payload,
                                                    grpc_completion_queue* cq_bound_to_call,
                                                    grpc_completion_queue* cq_for_notification, void* tag_new) {
    static const auto f =
        real<decltype(&grpc_server_request_registered_call)>("grpc_server_request_registered_call");
    __tsan_release(tag_new);
    return f(server, registered_method, call, deadline, request_metadata, optional_payload, cq_bound_to_call,
             cq_for_notification, tag_new);
}

void grpc_server_shutdown_and_notify(grpc_server* server, grpc_completion_queue* cq, void* tag) {
    static const auto f = real<decltype(&grpc_server_shutdown_and_notify)>("grpc_server_shutdown_and_notify");
    __tsan_release(tag);
    f(server, cq, tag);
}

}  // extern "C"
