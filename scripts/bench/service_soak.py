#!/usr/bin/env python3
"""Load and soak of the local service on loopback: N clients, each on its own keep-alive
connection, repeat sign in, account refresh, connect, create a peer, disconnect, for a bounded
time. Prints calls per second, p50/p99 latency per call, errors (must be 0) and the service's
memory (resident set) at start, every minute and at the end."""
import argparse
import base64
import http.client
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self, port, index, stamp):
        # Each client from its own loopback address, as real clients come from their own
        # networks (the service limits new accounts per address).
        self.conn = http.client.HTTPConnection(
            "127.0.0.1", port, timeout=30,
            source_address=(f"127.0.{index // 250}.{index % 250 + 2}", 0))
        self.email = f"soak-{stamp}-{index}@example.co.tz"
        self.device = f"soak-device-{index}"
        self.token = None

    def call(self, endpoint, body, stats, errors):
        headers = {"Content-Type": "application/json", "Accept-Language": "en"}
        if self.token:
            headers["Authorization"] = "Bearer " + self.token
        started = time.perf_counter()
        try:
            self.conn.request("POST", "/api/" + endpoint, json.dumps(body), headers)
            response = self.conn.getresponse()
            data = json.loads(response.read() or b"{}")
        except (OSError, http.client.HTTPException, ValueError) as e:
            self.conn.close()
            errors.append(f"{endpoint}: {e!r}")
            return None
        stats.setdefault(endpoint + (":" + body["action"] if "action" in body else ""),
                         []).append(time.perf_counter() - started)
        if not data.get("ok"):
            errors.append(f"{endpoint}: {response.status} {data.get('code')} {data.get('message')}")
            return None
        return data


def device_fields(client):
    return {"platform": "windows", "device_id": client.device, "device_name": "SOAK-PC",
            "os_version": "Windows 11", "app_version": "1.0.2"}


def run_client(client, server_id, deadline, stats, errors, lock):
    local, local_errors = {}, []
    while time.monotonic() < deadline:
        signed = client.call("app-login", dict(email=client.email, password="soak-pass-1",
                                               **device_fields(client)), local, local_errors)
        if signed:
            client.token = signed["token"]
        for _ in range(3):
            client.call("account", {}, local, local_errors)
        client.call("vpn", {"action": "connect", "server_id": server_id}, local, local_errors)
        key = base64.b64encode(os.urandom(32)).decode()
        client.call("wg-peer", {"action": "create", "server_id": server_id, "public_key": key,
                                "tunnel_mode": "full", "protocol": "wireguard"}, local,
                    local_errors)
        client.call("vpn", {"action": "disconnect"}, local, local_errors)
    with lock:
        for name, values in local.items():
            stats.setdefault(name, []).extend(values)
        errors.extend(local_errors)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--clients", type=int, default=8)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        service = subprocess.Popen(
            [args.service, "--port", "0", "--quiet", "--db", os.path.join(work, "soak.db")],
            stdout=subprocess.PIPE, text=True)
        try:
            first = service.stdout.readline()
            port = int(re.search(r":(\d+)/", first).group(1))
            stamp = int(time.time())
            clients = [Client(port, i, stamp) for i in range(args.clients)]
            setup_stats, setup_errors = {}, []
            for c in clients:
                answer = c.call("app-register", dict(name="Soak Client", email=c.email,
                                                     password="soak-pass-1", **device_fields(c)),
                                setup_stats, setup_errors)
                if answer:
                    c.token = answer["token"]
            servers = clients[0].call("account", {}, setup_stats, setup_errors)["servers"]
            server_id = next(s["id"] for s in servers if s["allowed"] and s["status"] == "online"
                             and s["wireguard_ready"])
            if setup_errors:
                sys.exit("setup failed: " + "; ".join(setup_errors[:5]))

            memory_start = rss_kib(service.pid)
            print(f"service-soak: {args.clients} clients for {args.seconds} s, "
                  f"service memory at start {memory_start / 1024:.1f} MiB", flush=True)
            stats, errors, lock = {}, [], threading.Lock()
            started = time.monotonic()
            deadline = started + args.seconds
            threads = [threading.Thread(target=run_client,
                                        args=(c, server_id, deadline, stats, errors, lock))
                       for c in clients]
            for t in threads:
                t.start()
            next_sample = started + 60
            while any(t.is_alive() for t in threads):
                time.sleep(1)
                if time.monotonic() >= next_sample and time.monotonic() < deadline:
                    print(f"  after {int(time.monotonic() - started)} s: "
                          f"{rss_kib(service.pid) / 1024:.1f} MiB", flush=True)
                    next_sample += 60
            for t in threads:
                t.join()
            elapsed = time.monotonic() - started
            memory_end = rss_kib(service.pid)

            total = sum(len(v) for v in stats.values())
            everything = [x for v in stats.values() for x in v]
            print(f"calls: {total} in {elapsed:.1f} s = {total / elapsed:.1f} calls/s")
            print(f"{'call':<22}{'count':>8}{'p50 ms':>10}{'p99 ms':>10}")
            for name in sorted(stats):
                v = stats[name]
                print(f"{name:<22}{len(v):>8}{percentile(v, 50) * 1000:>10.1f}"
                      f"{percentile(v, 99) * 1000:>10.1f}")
            print(f"{'all':<22}{total:>8}{percentile(everything, 50) * 1000:>10.1f}"
                  f"{percentile(everything, 99) * 1000:>10.1f}")
            print(f"errors: {len(errors)}")
            for e in errors[:10]:
                print("  " + e)
            print(f"service memory: start {memory_start / 1024:.1f} MiB, "
                  f"end {memory_end / 1024:.1f} MiB")
            return 1 if errors else 0
        finally:
            service.terminate()
            service.wait(10)


if __name__ == "__main__":
    sys.exit(main())
