"""Writing a file that the build makes, in one step, for texts.py and the page's assemble.py.

The text is written beside the file under a new name (OUT.new, made anew, never through a link),
then renamed over it, so that a file read meanwhile, or left by a build that was stopped, is
never half written."""
import os


def write_replacing(out_path, text):
    temporary = out_path + ".new"
    if os.path.lexists(temporary):
        os.unlink(temporary)
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o644)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, out_path)
