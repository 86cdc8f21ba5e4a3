#!/usr/bin/env python3
"""An output file is written under a temporary name and renamed when it is
complete. A hex convert stopped by Ctrl-C (SIGINT) or a kill (SIGTERM) while it
writes must leave neither the temporary file nor a half output behind, and
must end as the signal ends a program.

Usage: interrupt_test.py DRUMLO_CLI
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

CLI = os.path.abspath(sys.argv[1])
failures = []

with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "in.bin")
    # Random bytes: every row is written, so the output takes a while.
    with open(source, "wb") as f:
        f.write(os.urandom(16 << 20))
    for sig in (signal.SIGINT, signal.SIGTERM):
        out = os.path.join(work, "out.hex")
        proc = subprocess.Popen([CLI, "hex", "convert", source, out, "--to", "intel",
                                 "--size", "16M"], stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        temporary = None
        while temporary is None and proc.poll() is None and time.monotonic() < deadline:
            temporary = next((n for n in os.listdir(work) if n.startswith("out.hex.tmp")), None)
            if temporary is None:
                time.sleep(0.001)
        if temporary is None:
            proc.kill()
            proc.wait()
            failures.append("%s: never saw the temporary file" % sig.name)
            continue
        proc.send_signal(sig)
        _, err = proc.communicate(timeout=60)
        if proc.returncode != -sig:
            failures.append("%s: exit %s, %s" % (sig.name, proc.returncode, err.decode()))
        left = sorted(n for n in os.listdir(work) if n != "in.bin")
        if left:
            failures.append("%s: left %s" % (sig.name, left))
            for n in left:
                os.remove(os.path.join(work, n))

for f in failures:
    print("FAIL: " + f)
print("ok" if not failures else "%d failed" % len(failures))
sys.exit(1 if failures else 0)
