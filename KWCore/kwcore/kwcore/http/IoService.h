#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <thread>
#include <vector>

namespace kwcore::Http
{
/** An I/O context kept running while idle, with its own threads (at least one), started at once. */
class IoService
{
public:
    explicit IoService (unsigned threadCount = 1);
    ~IoService();
    IoService (const IoService&) = delete;
    IoService& operator= (const IoService&) = delete;

    asio::io_context& context() { return io; }

    /** Stops the context and joins every thread; idempotent. */
    void stop();

private:
    void run();

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::vector<std::thread> threads;
};
} // namespace kwcore::Http
