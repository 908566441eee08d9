/*
 * Gives tests a connect that is neither accepted nor refused: the constructor takes a loopback
 * port and crowds its queue with connections that are not accepted, and the destructor closes all
 * the sockets.
 */
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

/** A loopback listener whose accept queue is full: a further connection attempt hangs in the connect step
    until it gives up or is stopped. */
class FullListener
{
public:
    FullListener()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        EXPECT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof address), 0);
        EXPECT_EQ (::listen (listener, 0), 0);
        /* The bind asked for port 0, so the system chose a free one; reading the address back
           supplies it to the fillers and port(). */
        socklen_t length = sizeof address;
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        for (int i = 0; i < 4; ++i)
        {
            /* Non-blocking, because a connect that meets the full queue would otherwise hang the
               constructor. */
            const int s = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof address);
            fillers.push_back (s);
        }
    }

    ~FullListener()
    {
        for (const int s : fillers)
            ::close (s);
        ::close (listener);
    }

    FullListener (const FullListener&) = delete;
    FullListener& operator= (const FullListener&) = delete;

    std::string port() const { return std::to_string (ntohs (address.sin_port)); }

private:
    int listener = -1;
    sockaddr_in address {};
    std::vector<int> fillers;
};
