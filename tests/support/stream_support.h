#pragma once
// The screen stream as another machine of the class receives it (sandbox only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket that joined the screen stream's multicast group; -1 when it could not.
inline int join_stream()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(7667);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ip_mreq m{};
    m.imr_multiaddr.s_addr = inet_addr("234.234.234.234");
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}
