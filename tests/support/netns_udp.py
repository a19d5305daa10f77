"""UDP helpers run inside a Lab's namespaces: an echo server, a pinger that reports round
trips, and a counter of what arrives.

    netns_udp.py echo PORT SECONDS
    netns_udp.py ping HOST PORT COUNT GAP_MS     prints one round trip in ms per answer (or "lost")
    netns_udp.py send HOST PORT COUNT
    netns_udp.py count PORT SECONDS               prints how many datagrams arrived"""
import socket
import sys
import time


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if cmd == "echo" or cmd == "count":
        s.bind(("0.0.0.0", int(args[0])))
        end = time.monotonic() + float(args[1])
        n = 0
        while (left := end - time.monotonic()) > 0:
            s.settimeout(left)
            try:
                data, peer = s.recvfrom(2048)
            except socket.timeout:
                break
            n += 1
            if cmd == "echo":
                s.sendto(data, peer)
        if cmd == "count":
            print(n)
    elif cmd == "ping":
        host, port, count, gap = args[0], int(args[1]), int(args[2]), float(args[3]) / 1000
        s.settimeout(2.0)
        for i in range(count):
            t = time.monotonic()
            s.sendto(str(i).encode(), (host, port))
            try:
                while s.recv(64) != str(i).encode():
                    pass
                print(f"{(time.monotonic() - t) * 1000:.1f}")
            except socket.timeout:
                print("lost")
            time.sleep(gap)
    elif cmd == "send":
        host, port, count = args[0], int(args[1]), int(args[2])
        for i in range(count):
            s.sendto(b"x", (host, port))
            time.sleep(0.002)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
