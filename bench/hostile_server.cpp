// A backend that answers every GET with a body too large to hold, for
// measuring how quon bounds the answers it reads.
//   bench_hostile_server bomb FILE.gz   the file as a gzip-encoded answer
//   bench_hostile_server endless        a body that never ends
// Prints its base URL on the first line and serves until killed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <httplib.h>

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    httplib::Server server;
    if (mode == "bomb" && argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        std::string packed(std::istreambuf_iterator<char>(in), {});
        if (packed.empty()) {
            std::fprintf(stderr, "bench_hostile_server: cannot read %s\n", argv[2]);
            return 1;
        }
        server.Get(".*", [packed](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(packed, "application/octet-stream");
        });
    } else if (mode == "endless") {
        server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t, httplib::DataSink& sink) {
                                                 static const std::string block(1 << 16, '0');
                                                 return sink.write(block.data(), block.size());
                                             });
        });
    } else {
        std::fprintf(stderr, "usage: bench_hostile_server bomb FILE.gz | endless\n");
        return 2;
    }
    int port = server.bind_to_any_port("127.0.0.1");
    std::printf("http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
