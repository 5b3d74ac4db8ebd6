#pragma once
// Raw message bytes in and out of gRPC's byte buffers: the link decodes what
// the agent sends itself, and the fake agent writes bytes the generated code
// would refuse. Header-only, so the fake agent needs nothing else of the link.

#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/slice.h>

#include <string>
#include <vector>

namespace trelvo::connection {

inline std::string bytes_of(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    for (const auto& slice : slices) out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    return out;
}

inline grpc::ByteBuffer buffer_of(const std::string& bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

}  // namespace trelvo::connection
