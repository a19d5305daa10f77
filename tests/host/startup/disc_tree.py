"""The folder the Python start-up tests run corvane in: bin/corvane (a hard link) with the
project BIOS in bin/bios/, and an ISO image made with xorriso whose SYSTEM.CNF boots the given
guest program as SLUS_990.01, beside the files of an optional folder."""
import os
import shutil
import subprocess


def make_tree(corvane, bios, exe, work, iso_name="boot.iso", files=None):
    """Returns the linked program and the image, in a fresh work folder; the tree under the folder
    `files` (when given) goes onto the disc too."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "bin", "bios"))
    os.makedirs(os.path.join(work, "disc"))
    program = os.path.join(work, "bin", "corvane")
    os.link(corvane, program)
    os.link(bios, os.path.join(work, "bin", "bios", "OpenBIOS.BIN"))
    if files:
        shutil.copytree(files, os.path.join(work, "disc"), dirs_exist_ok=True)
    shutil.copy(exe, os.path.join(work, "disc", "SLUS_990.01"))
    with open(os.path.join(work, "disc", "SYSTEM.CNF"), "w") as f:
        f.write("BOOT = cdrom:\\SLUS_990.01;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
    iso = os.path.join(work, iso_name)
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-o", iso, os.path.join(work, "disc")], check=True,
                   capture_output=True)
    return program, iso
