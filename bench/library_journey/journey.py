"""The library journey in the real program under X, as a user drives it, with the GUI thread's
longest stall per step measured from outside (gui_ping) and the process's memory.

  python3 journey.py --library /work/libs/lib100k.sqlite --build build/release [--display :115]

Copies the library into a fresh HOME, starts the program there, drives every step, prints one line
per step (longest stall, answers over 50 ms, VmRSS, VmHWM) and keeps a screenshot of each in --shots.
The program, the probe and the copy are removed at the end. Needs Xvfb with a window manager on
the display, xdotool, ImageMagick's import and gui_ping (built with the release preset).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import journey_x as j

HERE = os.path.dirname(os.path.abspath(__file__))
SIDEBAR = "布阵器工具箱"


class Journey:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="journey-home-")
        folder = os.path.join(self.home, ".local/share/nuv/nuv-formation-editor")
        os.makedirs(folder)
        self.database = os.path.join(folder, "formations.sqlite")
        shutil.copyfile(args.library, self.database)
        os.chmod(self.database, 0o644)
        self.log = os.path.join(args.shots, "ping.log")
        if os.path.exists(self.log):
            os.remove(self.log)
        self.rows = []
        self.app = self.probe = None

    def start(self):
        env = dict(os.environ, HOME=self.home, DISPLAY=j.DISPLAY)
        env.pop("XDG_DATA_HOME", None)
        if self.args.arena_max:
            env["MALLOC_ARENA_MAX"] = str(self.args.arena_max)
        program = os.path.join(self.args.build, "src/host/nuv-formation-editor")
        self.app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(600):
            self.win = j.window(SIDEBAR)
            if self.win:
                break
            time.sleep(0.1)
        time.sleep(2)
        ping = os.path.join(self.args.build, "bench/library_journey/gui_ping")
        self.probe = subprocess.Popen([ping, str(self.win), self.log, "3"], env=dict(os.environ, DISPLAY=j.DISPLAY))
        time.sleep(1)

    def stop(self):
        for process in (self.probe, self.app):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    # --- input helpers -------------------------------------------------------------------------
    def click(self, x, y, **kw):
        j.click(self.win, x, y, **kw)

    def dialog(self, title, timeout=180):
        """Origin and size of a newly shown top-level window with this title."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = j.window(title)
            if found:
                out = subprocess.run(["xwininfo", "-id", str(found)], env=j.ENV, capture_output=True, text=True).stdout
                geometry = {}
                for line in out.splitlines():
                    key, _, value = line.strip().partition(":")
                    geometry[key] = value.strip()
                if geometry.get("Map State") == "IsViewable":
                    return (int(geometry["Absolute upper-left X"]), int(geometry["Absolute upper-left Y"]),
                            int(geometry["Width"]), int(geometry["Height"]))
            time.sleep(0.1)
        raise RuntimeError(f"no window {title}")

    def click_at(self, x, y):
        j.xdo("mousemove", x, y)
        time.sleep(0.05)
        j.xdo("click", 1)

    def wheel(self, steps, up=False):
        ox, oy = j.origin(self.win)
        j.xdo("mousemove", ox + 200, oy + 500)
        for _ in range(steps):
            j.xdo("click", 4 if up else 5)
            time.sleep(0.08)

    def detail_menu(self, item_y):
        # The detail's ⋮ menu opens at the same place each time; items are 48 px apart.
        self.click(365, 104)
        time.sleep(0.6)
        ox, oy = j.origin(self.win)
        self.click_at(ox + 384, oy + item_y)

    # --- one measured step ---------------------------------------------------------------------
    def step(self, name, act, settle, peak=False):
        pid = self.app.pid
        if peak:
            j.reset_peak(pid)
        profiler = None
        if name == self.args.perf_step:
            # The GUI thread's call stacks during this step, for `perf report -i <shots>/step.perf`.
            profiler = subprocess.Popen(["perf", "record", "-q", "-F", "500", "--call-graph", "dwarf,16384",
                                         "-t", str(pid), "-o", os.path.join(self.args.shots, "step.perf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        start = j.now_ms()
        act()
        time.sleep(settle)
        end = j.now_ms()
        if profiler:
            profiler.send_signal(2)
            profiler.wait(60)
        if name == self.args.stacks_step:
            # Every thread's stack at the end of this step, for finding who holds what.
            with open(os.path.join(self.args.shots, "stacks.txt"), "w") as out:
                subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 25"],
                               stdout=out, stderr=subprocess.STDOUT, timeout=120)
        time.sleep(0.3)
        longest, over = j.longest_stall(self.log, start, end)
        memory = j.memory(pid)
        shot = os.path.join(self.args.shots, f"{len(self.rows) + 1:02d}-{name}.png")
        j.shot(shot)
        row = (name, longest, over, memory["VmRSS"], memory["VmHWM"])
        self.rows.append(row)
        if name == self.args.until:
            raise StopIteration
        print(f"{name:<28} {longest:9.1f} ms {over:4d} over 50 ms   RSS {row[3]:5d} MB   HWM {row[4]:5d} MB", flush=True)

    def run(self):
        a = self.args
        big = a.settle
        self.step("open tab", lambda: self.click(33, 17), big)

        def search():
            self.click(150, 139)
            j.type_text("布阵 77", 200)
        self.step("search", search, 2)
        self.step("clear search", lambda: self.click(281, 137), 2)
        self.step("sort by name", lambda: (self.click(381, 139), time.sleep(0.6), self.click(414, 186)), 2)
        self.step("sort by date", lambda: (self.click(381, 139), time.sleep(0.6), self.click(414, 164)), 2)
        self.step("filter dialog", lambda: self.click(330, 139), 1.5)
        self.step("filter apply", lambda: (self.click(174, 246), time.sleep(0.4), self.click(382, 385)), 2)
        self.step("filter clear", lambda: self.click(353, 180), 2)
        self.step("scroll 12 steps", lambda: self.wheel(12), 1.5)

        def to_end():
            ox, oy = j.origin(self.win)
            j.xdo("mousemove", ox + 391, oy + 292)
            j.xdo("mousedown", 1)
            for y in range(292, 720, 20):
                j.xdo("mousemove", ox + 391, oy + y)
                time.sleep(0.03)
            j.xdo("mouseup", 1)
        self.step("scroll to the end", to_end, 2)

        # Another program holds the write lock for 10 s while the user goes on.
        locker = subprocess.Popen([sys.executable, os.path.join(HERE, "hold_lock.py"), self.database, "10"],
                                  stdout=subprocess.PIPE, text=True)
        locker.stdout.readline()
        self.step("locked: tile -> detail", lambda: self.click(200, 600), 1.5)
        self.step("locked: back", lambda: self.click(21, 55), 1)
        self.step("locked: scroll 12 up", lambda: self.wheel(12, up=True), 1)
        self.step("locked: tile -> detail", lambda: self.click(200, 330), 1.5)

        def rename():
            self.detail_menu(480)
            time.sleep(0.8)
            j.key("ctrl+a")
            j.type_text("旅程改名", 50)
            j.key("Return")
        self.step("locked: rename", rename, 1)
        locker.wait(30)
        self.step("lock released", lambda: None, 3)

        def tag():
            self.click(198, 491)
            x, y, w, h = self.dialog("设置标签")
            time.sleep(0.5)
            self.click_at(x + 170, y + h - 76)
            j.type_text("journey", 40)
            self.click_at(x + w - 45, y + h - 76)
            time.sleep(0.5)
            x, y, w, h = self.dialog("设置标签")
            self.click_at(x + w - 53, y + h - 31)
        self.step("tag", tag, 3)

        def rollback():
            self.detail_menu(672)
            x, y, w, h = self.dialog("历史版本与回退")
            time.sleep(0.5)
            self.click_at(x + 110, y + 75)
        self.step("roll back", rollback, 3)
        self.step("library tab again", lambda: self.click(33, 17), big / 2)
        self.step("tile -> detail", lambda: self.click(200, 330), 1.5)

        def delete():
            self.detail_menu(768)
            x, y, w, h = self.dialog("删除存档？")
            time.sleep(0.4)
            self.click_at(x + w - 38, y + h - 29)
        self.step("delete", delete, 7)
        self.step("selection mode", lambda: self.click(57, 217), 1.5)
        self.step("select all", lambda: self.click(266, 216), 2)
        def export_panel():
            # Up to 10,000 archives are exported: a save panel asks where.
            for title in ("保存", "另存为", "导出", "保存文件"):
                found = j.window(title)
                if found:
                    time.sleep(1)
                    j.type_text(a.export, 10)
                    j.key("Return")
                    break
        self.step("export selected", lambda: (self.click(57, 257), time.sleep(3), export_panel()), a.export_settle)
        j.key("Escape")
        self.step("cancel selection", lambda: self.click(57, 217), 2)

        def dedup_plan():
            self.click(232, 217)
            self.dedup = self.dialog("存档去重", timeout=600)
        self.step("de-dup: plan and dialog", dedup_plan, 1, peak=True)

        def dedup_remove():
            x, y, w, h = self.dedup
            self.click_at(x + w - 69, y + h - 36)
        self.step("de-dup: removal", dedup_remove, a.dedup_settle, peak=True)

        def import_collection():
            self.click(105, 58)
            time.sleep(0.7)
            self.click(154, 85)
            self.dialog("打开")
            time.sleep(1)
            j.type_text(a.collection, 10)
            j.key("Return")
        self.step("import 1,800", import_collection, a.import_settle, peak=True)
        self.step("tile -> detail", lambda: self.click(200, 330), 1.5)
        self.step("open in editor", lambda: self.click(104, 571), 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--collection", default="/tmp/journey-collection.json")
    parser.add_argument("--export", default="/tmp/journey-export.json", help="where the selection is exported")
    parser.add_argument("--shots", default="/tmp/journey-shots")
    parser.add_argument("--settle", type=float, default=6, help="seconds for the tab to settle")
    parser.add_argument("--dedup-settle", type=float, default=40)
    parser.add_argument("--import-settle", type=float, default=20)
    parser.add_argument("--export-settle", type=float, default=3)
    parser.add_argument("--perf-step", default="", help="profile the GUI thread during this step")
    parser.add_argument("--stacks-step", default="", help="write every thread's stack at the end of this step")
    parser.add_argument("--until", default="", help="stop after this step")
    parser.add_argument("--arena-max", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.shots, exist_ok=True)
    if not os.path.exists(args.collection):
        subprocess.run([sys.executable, os.path.join(HERE, "make_collection.py"), args.collection, "1800"], check=True)
    journey = Journey(args)
    try:
        journey.start()
        journey.run()
    except StopIteration:
        pass
    finally:
        journey.stop()
    print(f"load average {os.getloadavg()}")


if __name__ == "__main__":
    main()
