# The go-between of the spreadsheet export and a running LibreOffice Calc: one JSON request a
# line on stdin, one JSON answer a line on stdout, in order. It speaks to Calc over LibreOffice's
# own bridge (python3-uno), so the program needs no office libraries of its own.
#
# Every answer holds "ok"; a refusal holds "error" and what became of the link: "lost" (the office
# no longer answers), "closed" (the document is no longer open), else the office refused the call.
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.lang import Locale
    from com.sun.star.table import CellRangeAddress
    UNO_PROBLEM = None
except Exception as error:  # the answer to every request says why
    UNO_PROBLEM = "LibreOffice's Python bridge (python3-uno) cannot be loaded: %s" % error

OUT = sys.stdout
# How long one attempt to reach the office may take: a program that holds the accept port without
# speaking LibreOffice's bridge would otherwise keep the attempt waiting for ever.
RESOLVE_SECONDS = 5.0


def answer(message):
    OUT.write(json.dumps(message, separators=(",", ":")) + "\n")
    OUT.flush()


class Refused(Exception):
    def __init__(self, text, lost=False, closed=False, missing=False):
        Exception.__init__(self, text)
        self.lost = lost
        self.closed = closed
        self.missing = missing
        self.extra = {}


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def file_url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


# The filter a new workbook is stored with, by its ending.
FILTERS = {".ods": "calc8", ".xlsx": "Calc Office Open XML", ".xlsm": "Calc Office Open XML",
           ".xls": "MS Excel 97", ".fods": "OpenDocument Spreadsheet Flat XML"}


class Document:
    def __init__(self, model, path):
        self.model = model
        self.path = path
        self.url = file_url(path)
        self.sheets = None       # the office's sheet collection
        self.sheet_objects = {}  # index -> sheet, for the length of one batch
        self.formats = {}        # number format code -> key
        self.codes = {}          # key -> number format code

    def sheet(self, index):
        found = self.sheet_objects.get(index)
        if found is None:
            if self.sheets is None:
                self.sheets = self.model.getSheets()
            found = self.sheets.getByIndex(index)
            self.sheet_objects[index] = found
        return found

    def names(self):
        # Asked of the document each time: a closed document's old sheet list answers empty
        # instead of refusing.
        self.sheets = self.model.getSheets()
        self.sheet_objects = {}
        return list(self.sheets.getElementNames())

    def format_code(self, key):
        code = self.codes.get(key)
        if code is None:
            code = self.model.getNumberFormats().getByKey(key).getPropertyValue("FormatString")
            self.codes[key] = code
        return code

    def format_key(self, code):
        key = self.formats.get(code)
        if key is None:
            formats = self.model.getNumberFormats()
            locale = Locale("en", "US", "")
            key = formats.queryKey(code, locale, False)
            if key < 0:
                key = formats.addNew(code, locale)
            self.formats[code] = key
        return key


class Bridge:
    def __init__(self):
        self.ctx = None
        self.desktop = None
        self.accept = None
        self.office = None       # the office this helper started
        self.windows = True      # the office has a window system to show documents on
        self.docs = {}
        self.next_doc = 1
        self.stuck = False       # an attempt hangs in the bridge: this helper ends after answering
        self.lost_why = ""       # how the office last failed to answer

    # ---- the office

    def resolve(self, accept, seconds=RESOLVE_SECONDS):
        # The attempt runs beside this thread; one that does not end in time is left hanging and the
        # helper ends after its answer (the program starts a fresh one for its next request).
        outcome = {}

        def attempt():
            try:
                self.resolve_now(accept)
                outcome["done"] = True
            except Exception as error:
                outcome["error"] = error

        worker = threading.Thread(target=attempt, daemon=True)
        worker.start()
        worker.join(max(0.5, seconds))
        if worker.is_alive():
            self.stuck = True
            raise Refused("LibreOffice Calc does not answer at %s (the port is held by a program that "
                          "does not answer within %g s)" % (accept, max(0.5, seconds)), lost=True)
        if "error" in outcome:
            raise outcome["error"]

    def resolve_now(self, accept):
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = resolver.resolve("uno:" + accept + "StarOffice.ComponentContext")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        # An office without a window system (headless) keeps a generic clipboard; showing a
        # document there brings the office down.
        clipboard = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.datatransfer.clipboard.SystemClipboard", ctx)
        self.windows = clipboard is None or clipboard.getImplementationName() != "com.sun.star.datatransfer.VCLGenericClipboard"
        self.ctx, self.desktop, self.accept = ctx, desktop, accept

    def alive(self):
        if self.desktop is None:
            return False
        try:
            self.desktop.getComponents()
            return True
        except Exception as error:
            self.lost_why = "%s: %s" % (type(error).__name__, getattr(error, "Message", "") or str(error))
            self.desktop = None
            self.docs = {}
            return False

    def start_office(self, request):
        program = request.get("program") or "soffice"
        found = shutil.which(program)
        if not found:
            raise Refused("LibreOffice is not installed (no %s)" % program, missing=True)
        if self.office is not None and self.office.poll() is None:
            return False
        args = [found, "--calc", "--norestore", "--nologo", "--nodefault", "--accept=" + request["accept"]]
        if request.get("headless"):
            args.insert(1, "--headless")
        if request.get("profile"):
            args.append("-env:UserInstallation=" + request["profile"])
        # A session of its own: the office outlives this helper, as a started spreadsheet
        # application does, and its whole group can be ended at once.
        self.office = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        return True

    def connect(self, request):
        accept = request["accept"]
        if self.accept == accept and self.alive():
            return {"started": 0, "windows": self.windows}
        self.desktop = None
        self.docs = {}
        started = False
        launched = 0
        deadline = time.monotonic() + float(request.get("wait", 0))
        seconds = float(request.get("resolve", RESOLVE_SECONDS))
        while True:
            try:
                self.resolve(accept, seconds)
                return {"started": self.office.pid if started and self.office else 0, "windows": self.windows,
                        "launched": launched}
            except Refused:
                raise
            except Exception as error:
                problem = error
            if not started and request.get("start"):
                if self.start_office(request):
                    launched = self.office.pid
                started = True
            # Only an office started here is worth waiting for.
            if not started or time.monotonic() >= deadline:
                text = "LibreOffice Calc does not answer at %s (%s)" % (accept, problem)
                if started:
                    text += "; it is starting"
                refused = Refused(text, lost=True)
                # What the program counts its starts by: an office launched now, one of this
                # helper's still running.
                refused.extra = {"launched": launched, "office": self.office_pid(request)["pid"]}
                raise refused
            time.sleep(0.25)

    def ping(self, request):
        # The cheap question a live link asks now and then: does the office, and the document,
        # still answer? Nothing is written.
        if not self.alive():
            raise Refused("LibreOffice Calc no longer answers (%s)" % (self.lost_why or "not connected"), lost=True)
        doc = self.document(request) if request.get("doc") else None
        if doc is not None:
            try:
                still_open = self.find_open(doc.url) is not None
            except Exception as error:
                if not self.alive():
                    raise Refused("LibreOffice Calc no longer answers (%s: %s)" % (
                        type(error).__name__, getattr(error, "Message", "") or str(error)), lost=True)
                still_open = False
            if not still_open:
                self.docs.pop(request.get("doc"), None)
                raise Refused("the workbook %s was closed in LibreOffice Calc" % os.path.basename(doc.path),
                              closed=True)
        return {}

    def office_pid(self, request):
        return {"pid": self.office.pid if self.office is not None and self.office.poll() is None else 0}

    def stop_office(self, request):
        # Only an office this helper started, with its whole group.
        if self.office is not None and self.office.poll() is None:
            try:
                os.killpg(self.office.pid, signal.SIGKILL)
            except OSError:
                pass
            self.office.wait()
        self.office = None
        self.desktop = None
        self.docs = {}
        return {}

    # ---- documents

    def find_open(self, url):
        components = self.desktop.getComponents().createEnumeration()
        while components.hasMoreElements():
            component = components.nextElement()
            try:
                if component.getURL() == url and component.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
                    return component
            except Exception:
                continue
        return None

    def document(self, request):
        doc = self.docs.get(request.get("doc"))
        if doc is None:
            raise Refused("the workbook is not attached", closed=True)
        return doc

    def show(self, model):
        if not self.windows:
            return
        window = model.getCurrentController().getFrame().getContainerWindow()
        window.setVisible(True)

    def open(self, request):
        if not self.alive():
            raise Refused("LibreOffice Calc is not connected", lost=True)
        path = request["path"]
        url = file_url(path)
        model = self.find_open(url)
        found = model is not None
        created = False
        if model is None:
            hidden = (prop("Hidden", True),)
            if os.path.exists(path):
                model = self.desktop.loadComponentFromURL(url, "_blank", 0, hidden)
            elif request.get("create"):
                ending = os.path.splitext(path)[1].lower()
                if ending not in FILTERS:
                    raise Refused("a new workbook ends in " + ", ".join(sorted(FILTERS)))
                model = self.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, hidden)
                model.storeAsURL(url, (prop("FilterName", FILTERS[ending]),))
                created = True
            else:
                raise Refused("no workbook at " + path)
            if model is None or not model.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
                if model is not None:
                    model.close(True)
                raise Refused("LibreOffice Calc cannot open %s as a workbook" % path)
        if request.get("show"):
            self.show(model)
        doc = Document(model, path)
        key = self.next_doc
        self.next_doc += 1
        self.docs[key] = doc
        return {"doc": key, "found": found, "created": created, "sheets": doc.names(),
                "readonly": bool(model.isReadonly()), "windows": self.windows}

    def close(self, request):
        doc = self.docs.pop(request.get("doc"), None)
        if doc is not None:
            doc.model.close(True)
        return {}

    def release(self, request):
        self.docs.pop(request.get("doc"), None)
        return {}

    def sheets(self, request):
        return {"sheets": self.document(request).names()}

    def store(self, request):
        # Only for workbooks this program made (the window never saves the user's).
        self.document(request).model.store()
        return {}

    # ---- a batch of cell operations

    def batch(self, request):
        doc = self.document(request)
        model = doc.model
        result = {}
        if request.get("begin"):
            result["sheets"] = doc.names()
            model.enableAutomaticCalculation(False)
        reads = []
        pending = []
        try:
            for op in request.get("ops", []):
                if op[0] in ("v", "e", "f", "t", "fill", "font"):
                    pending.append(op)
                    continue
                self.flush(doc, pending)
                pending = []
                read = self.barrier(doc, op)
                if read is not None:
                    reads.append(read)
            self.flush(doc, pending)
        finally:
            # A refused write leaves the workbook calculating again all the same.
            if request.get("end"):
                try:
                    model.enableAutomaticCalculation(True)
                except Exception:
                    pass
        result["reads"] = reads
        return result

    def flush(self, doc, ops):
        if not ops:
            return
        # Values of one row in consecutive columns go as one block; the last write of a cell wins.
        values = {}
        looks = []
        for op in ops:
            kind = op[0]
            if kind in ("v", "e", "f", "t"):
                values[(op[1], op[2], op[3])] = op
            else:
                looks.append(op)
        by_row = {}
        for (sheet, row, column), op in values.items():
            by_row.setdefault((sheet, row), []).append((column, op))
        formats = {}
        for (sheet, row), cells in by_row.items():
            cells.sort(key=lambda cell: cell[0])
            run = []
            for column, op in cells:
                if op[0] == "f":
                    self.put_run(doc, sheet, row, run)
                    run = []
                    cell_range = doc.sheet(sheet).getCellRangeByPosition(column - 1, row - 1, column - 1, row - 1)
                    cell_range.setFormulaArray(((op[4],),))
                    continue
                if run and run[-1][0] != column - 1:
                    self.put_run(doc, sheet, row, run)
                    run = []
                run.append((column, op))
                if op[0] == "t":
                    formats.setdefault((sheet, op[5]), []).append((row, column))
            self.put_run(doc, sheet, row, run)
        for (sheet, code), cells in formats.items():
            self.set_property(doc, sheet, cells, "NumberFormat", doc.format_key(code))
        groups = {}
        for op in looks:
            if op[0] == "fill":
                groups.setdefault((op[1], "CellBackColor", op[4]), []).append((op[2], op[3]))
            else:
                if op[4] is not None:
                    groups.setdefault((op[1], "CharColor", op[4]), []).append((op[2], op[3]))
                if op[5] is not None:
                    groups.setdefault((op[1], "CharWeight", 150.0 if op[5] else 100.0), []).append((op[2], op[3]))
        for (sheet, name, value), cells in groups.items():
            self.set_property(doc, sheet, cells, name, value)

    def put_run(self, doc, sheet, row, run):
        if not run:
            return
        data = []
        for column, op in run:
            if op[0] == "v":
                data.append(op[4] if isinstance(op[4], str) else float(op[4]))
            elif op[0] == "t":
                data.append(float(op[4]))
            else:
                data.append("")
        first = run[0][0]
        cell_range = doc.sheet(sheet).getCellRangeByPosition(first - 1, row - 1, first - 1 + len(data) - 1, row - 1)
        # The block write refuses locked cells of a protected sheet, as typing does.
        cell_range.setDataArray((tuple(data),))

    def set_property(self, doc, sheet, cells, name, value):
        if len(cells) == 1:
            row, column = cells[0]
            doc.sheet(sheet).getCellByPosition(column - 1, row - 1).setPropertyValue(name, value)
            return
        ranges = doc.model.createInstance("com.sun.star.sheet.SheetCellRanges")
        addresses = []
        for row, column in cells:
            address = CellRangeAddress()
            address.Sheet = sheet
            address.StartColumn = address.EndColumn = column - 1
            address.StartRow = address.EndRow = row - 1
            addresses.append(address)
        ranges.addRangeAddresses(tuple(addresses), False)
        ranges.setPropertyValue(name, value)

    def barrier(self, doc, op):
        kind = op[0]
        if kind == "read":
            cell = doc.sheet(op[1]).getCellByPosition(op[3] - 1, op[2] - 1)
            read = {"type": cell.getType().value, "value": cell.getValue(), "string": cell.getString(),
                    "format": doc.format_code(cell.getPropertyValue("NumberFormat"))}
            if len(op) > 4 and op[4]:
                read.update({"formula": cell.getFormula(),
                             "fill": cell.getPropertyValue("CellBackColor"),
                             "transparent": bool(cell.getPropertyValue("IsCellBackgroundTransparent")),
                             "font": cell.getPropertyValue("CharColor"),
                             "bold": cell.getPropertyValue("CharWeight") > 100.0})
            return read
        if kind == "rowfont":
            row = doc.sheet(op[1]).getRows().getByIndex(op[2] - 1)
            if op[3] is not None:
                row.setPropertyValue("CharColor", op[3])
            if op[4] is not None:
                row.setPropertyValue("CharWeight", 150.0 if op[4] else 100.0)
        elif kind == "width":
            doc.sheet(op[1]).getColumns().getByIndex(op[2] - 1).setPropertyValue("Width", int(op[3]))
        elif kind == "colwidth":
            return {"width": doc.sheet(op[1]).getColumns().getByIndex(op[2] - 1).getPropertyValue("Width")}
        elif kind == "clear":
            cell_range = doc.sheet(op[1]).getCellRangeByPosition(op[3] - 1, op[2] - 1, op[5] - 1, op[4] - 1)
            cell_range.clearContents(887)  # values, formulas, formats; notes and drawings stay
        elif kind == "add":
            if doc.sheets is None:
                doc.sheets = doc.model.getSheets()
            doc.sheets.insertNewByName(op[1], doc.sheets.getCount())
            doc.sheet_objects = {}
        elif kind == "select":
            doc.model.getCurrentController().setActiveSheet(doc.sheet(op[1]))
        elif kind == "active":
            active = doc.model.getCurrentController().getActiveSheet().getName()
            return {"name": active}
        else:
            raise Refused("unknown operation " + str(kind))
        return None

    # ---- failures

    def classify(self, request, error):
        if isinstance(error, Refused):
            return error
        text = "%s: %s" % (type(error).__name__, getattr(error, "Message", "") or str(error))
        if not self.alive():
            return Refused("LibreOffice Calc no longer answers (%s)" % text, lost=True)
        doc = self.docs.get(request.get("doc"))
        if doc is not None:
            try:
                doc.model.getURL()
                still_open = self.find_open(doc.url) is not None
            except Exception:
                still_open = False
            if not still_open:
                self.docs.pop(request.get("doc"), None)
                return Refused("the workbook %s was closed in LibreOffice Calc" % os.path.basename(doc.path), closed=True)
        return Refused("LibreOffice Calc refused the change (%s)" % text)


def main():
    bridge = Bridge() if UNO_PROBLEM is None else None
    answer({"ok": UNO_PROBLEM is None, "hello": 1, "error": UNO_PROBLEM or ""})
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
        except ValueError:
            answer({"ok": False, "error": "not a request"})
            continue
        if not isinstance(request, dict):
            answer({"ok": False, "error": "not a request"})
            continue
        if bridge is None:
            answer({"ok": False, "error": UNO_PROBLEM, "missing": True})
            continue
        handler = {"connect": bridge.connect, "open": bridge.open, "close": bridge.close,
                   "release": bridge.release, "sheets": bridge.sheets, "batch": bridge.batch,
                   "store": bridge.store, "office": bridge.office_pid, "stop": bridge.stop_office,
                   "ping": bridge.ping}.get(request.get("op"))
        if handler is None:
            answer({"ok": False, "error": "unknown request"})
            continue
        try:
            result = handler(request)
            result["ok"] = True
            answer(result)
        except Exception as error:
            refused = bridge.classify(request, error)
            message = {"ok": False, "error": str(refused), "lost": refused.lost, "closed": refused.closed,
                       "missing": refused.missing}
            message.update(getattr(refused, "extra", {}))
            answer(message)
        if bridge.stuck:
            OUT.flush()
            os._exit(0)


if __name__ == "__main__":
    main()
