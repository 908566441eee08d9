#include <kwcore/http/curl/HandlePool.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kwcore::Http::curl
{
namespace
{
/** How long a handle keeps the parsed CA store of the system (seconds): parsing it costs more than a TLS
    handshake on loopback, and a changed store is read again within the hour. */
constexpr long caStoreCacheSeconds = 3600;
} // namespace

void SocketWatch::shutDownAll()
{
    std::lock_guard guard (lock);
    shutDown = true;
    for (const auto socket : sockets)
        ::shutdown (socket, SHUT_RDWR);
}

bool SocketWatch::isShutDown() const
{
    std::lock_guard guard (lock);
    return shutDown;
}

curl_socket_t SocketWatch::open (void* user, curlsocktype, curl_sockaddr* address)
{
    auto* self = static_cast<SocketWatch*> (user);
    std::lock_guard guard (self->lock);
    if (self->shutDown)
        return CURL_SOCKET_BAD;
    // Close-on-exec, so that a program started by some other road than ours does not hold a connection open.
    const auto socket = ::socket (address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        self->sockets.push_back (socket);
    return socket;
}

int SocketWatch::close (void* user, curl_socket_t socket)
{
    auto* self = static_cast<SocketWatch*> (user);
    std::lock_guard guard (self->lock);
    self->sockets.erase (std::remove (self->sockets.begin(), self->sockets.end(), socket), self->sockets.end());
    return ::close (socket);
}

PooledHandle::PooledHandle (const ConnectionSettings& settingsToUse) : settings (settingsToUse) {}

void PooledHandle::prepare (std::ostream* defaultTarget)
{
    easy.resetOptions (defaultTarget);
    easy.set (CURLOPT_OPENSOCKETFUNCTION, &SocketWatch::open);
    easy.set (CURLOPT_OPENSOCKETDATA, static_cast<void*> (&watch));
    easy.set (CURLOPT_CLOSESOCKETFUNCTION, &SocketWatch::close);
    easy.set (CURLOPT_CLOSESOCKETDATA, static_cast<void*> (&watch));
    easy.set (CURLOPT_CA_CACHE_TIMEOUT, caStoreCacheSeconds);
}

HandlePool& HandlePool::shared()
{
    static HandlePool pool;
    return pool;
}

std::unique_ptr<PooledHandle> HandlePool::take (const ConnectionSettings& settings)
{
    {
        std::lock_guard guard (lock);
        // The newest first: its connections are the least likely to have been closed by the server.
        for (auto it = idle.rbegin(); it != idle.rend(); ++it)
        {
            if ((*it)->settings == settings)
            {
                auto handle = std::move (*it);
                idle.erase (std::next (it).base());
                return handle;
            }
        }
    }
    return std::make_unique<PooledHandle> (settings);
}

void HandlePool::giveBack (std::unique_ptr<PooledHandle> handle)
{
    if (handle == nullptr || handle->watch.isShutDown())
        return;
    // Nothing of the finished transfer (pointers to its owner) stays set on an idle handle.
    handle->easy.resetOptions (nullptr);
    std::unique_ptr<PooledHandle> closed;
    std::lock_guard guard (lock);
    idle.push_back (std::move (handle));
    if (idle.size() > maxIdle)
    {
        closed = std::move (idle.front());
        idle.pop_front();
    }
}

void HandlePool::clear()
{
    std::deque<std::unique_ptr<PooledHandle>> closed;
    {
        std::lock_guard guard (lock);
        closed.swap (idle);
    }
}

std::size_t HandlePool::idleCount() const
{
    std::lock_guard guard (lock);
    return idle.size();
}
} // namespace kwcore::Http::curl
