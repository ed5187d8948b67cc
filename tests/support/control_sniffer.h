#pragma once
// What the program sends on the sandbox's network link, read from the link
// itself, so that the program's own server keeps the control port.
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Watches what leaves the sandbox's network link for UDP port 9022, so the
// window's own server can keep that port.
class ControlSniffer {
public:
    ControlSniffer()
    {
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, htons(ETH_P_ALL));
        // UDP, not a later fragment, destination port 9022 (IPv4 is checked on
        // reading). Everything else goes to the last instruction, which drops
        // it: the report that joins a multicast group is no control message.
        static sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 0, 6),
            BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1FFF, 4, 0),
            BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
            BPF_STMT(BPF_LD | BPF_H | BPF_IND, 2),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 9022, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, 65535),
            BPF_STMT(BPF_RET | BPF_K, 0),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        ::setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ALL);
        a.sll_ifindex = static_cast<int>(if_nametoindex("d0"));
        ok_ = fd_ >= 0 && a.sll_ifindex > 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ControlSniffer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }

    // Payloads sent out since the last call.
    std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        unsigned char buffer[65536];
        for (;;) {
            sockaddr_ll from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0)
                break;
            if (from.sll_pkttype != PACKET_OUTGOING || from.sll_protocol != htons(ETH_P_IP) || n < 28 ||
                (buffer[0] >> 4) != 4)
                continue;
            const std::size_t header = (buffer[0] & 0x0F) * 4u;
            if (static_cast<std::size_t>(n) < header + 8)
                continue;
            out.emplace_back(reinterpret_cast<char*>(buffer) + header + 8, static_cast<std::size_t>(n) - header - 8);
        }
        return out;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

