#!/usr/bin/env python3
"""Builds the release packages twice, from two copies of the source at
different paths, at different times and under different umasks, with no
SOURCE_DATE_EPOCH set, and checks that both builds made the same bytes and
that each package's SHA-256 file matches it. Where they differ, names the
first file inside the packages that differs (and shows what diffoscope says,
where it is installed).

usage: reproducible.py SOURCE_DIR WORK_DIR deb|windows|windows-x64
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile


def copy_source(source, destination):
    """The files of the source as a clean checkout has them. Where the source
    is a git checkout the copy is one too, of the same commit, with the same
    changes on top, so that both builds record the same source commit."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            capture_output=True)
    if listed.returncode == 0:
        subprocess.run(["git", "clone", "--quiet", "--shared", source, destination], check=True)
        names = [name for name in listed.stdout.decode().split("\0") if name]
    else:  # not a checkout: everything but the build folders
        names = [os.path.relpath(os.path.join(folder, name), source)
                 for folder, folders, files in os.walk(source)
                 for name in files if not os.path.relpath(folder, source).startswith(("build", ".git"))]
    for name in names:
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(source, name), target)  # a new file: this copy's time and umask


def build_packages(source, build, kind):
    configure = ["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release"]
    if kind.startswith("windows"):
        toolchain = "mingw-w64-x86_64.cmake" if kind == "windows-x64" else "mingw-w64-i686.cmake"
        configure.append("--toolchain=" + os.path.join(source, "cmake", toolchain))
    environment = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    for command in (configure, ["cmake", "--build", build, "--target", "package"]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=environment)
    suffix = ".zip" if kind.startswith("windows") else ".deb"
    return sorted(name for name in os.listdir(build) if name.endswith((suffix, suffix + ".sha256")))


def members(path):
    """name -> (metadata, bytes) of what a package holds, a .deb's tar
    members under the ar member that holds them."""
    found = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                found[info.filename] = ((info.date_time, info.external_attr, info.compress_type),
                                        archive.read(info.filename))
        return found
    with open(path, "rb") as deb:
        data = deb.read()
    at = 8  # "!<arch>\n", then 60-byte headers
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name, size = header[:16].decode().strip().rstrip("/"), int(header[48:58])
        body = data[at + 60:at + 60 + size]
        found[name] = (header, body)
        if ".tar" in name:
            with tarfile.open(fileobj=io.BytesIO(body)) as tar:
                for member in tar.getmembers():
                    content = tar.extractfile(member).read() if member.isfile() else b""
                    found[name + ":" + member.name] = (
                        (member.mtime, member.mode, member.uid, member.gid, member.uname, member.gname), content)
        at += 60 + size + size % 2
    return found


def first_difference(first, second):
    mine, theirs = members(first), members(second)
    # The files inside first: a member that holds them differs with them.
    for name in sorted(set(mine) | set(theirs), key=lambda name: (":" not in name, name)):
        if name not in mine or name not in theirs:
            return "%s is in only one of them" % name
        if mine[name][0] != theirs[name][0]:
            return "%s: metadata %r against %r" % (name, mine[name][0], theirs[name][0])
        if mine[name][1] != theirs[name][1]:
            return "%s: its bytes" % name
    return "the packages' own bytes (their members agree)"


def checksum_matches(folder, package):
    with open(os.path.join(folder, package + ".sha256")) as listed:
        digest, name = listed.read().split()
    with open(os.path.join(folder, package), "rb") as built:
        return name == package and digest == hashlib.sha256(built.read()).hexdigest()


def main():
    source, work, kind = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    builds = []
    for copy, umask in (("one/src", 0o022), ("second-copy/array-scaling-source", 0o077)):
        previous = os.umask(umask)
        try:
            copy_source(source, os.path.join(work, copy))
            builds.append((os.path.join(work, copy, "build"),
                           build_packages(os.path.join(work, copy), os.path.join(work, copy, "build"), kind)))
        finally:
            os.umask(previous)
        time.sleep(1.1)  # another second for every time stamp

    (first, first_files), (second, second_files) = builds
    problems = []
    if not first_files or first_files != second_files:
        problems.append("the builds made %r and %r" % (first_files, second_files))
    for name in first_files:
        if name.endswith(".sha256"):
            if not checksum_matches(first, name[:-len(".sha256")]):
                problems.append("%s does not match its package" % name)
            continue
        one, other = os.path.join(first, name), os.path.join(second, name)
        with open(one, "rb") as a, open(other, "rb") as b:
            if a.read() != b.read():
                problems.append("%s differs: first in %s" % (name, first_difference(one, other)))
                if shutil.which("diffoscope"):
                    shown = subprocess.run(["diffoscope", one, other], capture_output=True, text=True).stdout
                    problems.append("diffoscope:\n" + "\n".join(shown.splitlines()[:40]))
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print("ok   %s built twice, the same bytes: %s" % (kind, ", ".join(first_files)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
