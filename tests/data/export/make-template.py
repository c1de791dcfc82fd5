#!/usr/bin/env python3
"""Writes team-template.xlsx: a team's own workbook as a spreadsheet application leaves it.

Two worksheets ("Plan" with shared strings, styles, a merged title, formulas with cached values and a
calculation chain; "Laps" with a bar chart over its data) and a chart sheet "Chart", a defined name, document
properties and a custom part the program knows nothing of. Run: python3 make-template.py (writes beside
itself). The archive's dates are fixed so the bytes do not change between runs.
"""
import os
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

parts = {}
parts["[Content_Types].xml"] = DECL + (
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Default Extension="bin" ContentType="application/octet-stream"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/chartsheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>'
    '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
    '<Override PartName="/xl/drawings/drawing2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
    '<Override PartName="/xl/charts/chart1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>'
    '<Override PartName="/xl/charts/chart2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>'
    '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    '</Types>')
parts["_rels/.rels"] = DECL + (
    f'<Relationships xmlns="{PKG}">'
    f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
    f'<Relationship Id="rId3" Type="{REL}/extended-properties" Target="docProps/app.xml"/>'
    '</Relationships>')
parts["docProps/core.xml"] = DECL + (
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator>Team strategist</dc:creator>'
    '<dcterms:created xsi:type="dcterms:W3CDTF">2009-03-20T10:00:00Z</dcterms:created></cp:coreProperties>')
parts["docProps/app.xml"] = DECL + (
    '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
    '<Application>Microsoft Excel</Application></Properties>')
parts["xl/workbook.xml"] = DECL + (
    f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">'
    '<workbookPr defaultThemeVersion="124226"/>'
    '<bookViews><workbookView xWindow="240" yWindow="15" windowWidth="16095" windowHeight="9660" activeTab="0"/></bookViews>'
    '<sheets><sheet name="Plan" sheetId="1" r:id="rId1"/><sheet name="Laps" sheetId="2" r:id="rId2"/>'
    '<sheet name="Chart" sheetId="3" r:id="rId3"/></sheets>'
    '<definedNames><definedName name="FuelPerLap">Plan!$B$3</definedName></definedNames>'
    '<calcPr calcId="125725"/></workbook>')
parts["xl/_rels/workbook.xml.rels"] = DECL + (
    f'<Relationships xmlns="{PKG}">'
    f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
    f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
    f'<Relationship Id="rId3" Type="{REL}/chartsheet" Target="chartsheets/sheet1.xml"/>'
    f'<Relationship Id="rId4" Type="{REL}/styles" Target="styles.xml"/>'
    f'<Relationship Id="rId5" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
    f'<Relationship Id="rId6" Type="{REL}/calcChain" Target="calcChain.xml"/>'
    '</Relationships>')
parts["xl/styles.xml"] = DECL + (
    f'<styleSheet xmlns="{MAIN}">'
    '<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>'
    '<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>'
    '<font><b/><sz val="14"/><color rgb="FF1F497D"/><name val="Cambria"/><family val="1"/></font></fonts>'
    '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
    '<fill><patternFill patternType="solid"><fgColor rgb="FFDCE6F1"/><bgColor indexed="64"/></patternFill></fill></fills>'
    '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
    '<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>'
    '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
    '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    '<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/>'
    '</styleSheet>')
parts["xl/sharedStrings.xml"] = DECL + (
    f'<sst xmlns="{MAIN}" count="4" uniqueCount="4"><si><t>Fuel plan</t></si><si><t>Litres per lap</t></si>'
    '<si><t>Laps per stint</t></si><si><r><rPr><b/></rPr><t>Stint </t></r><r><t>length</t></r></si></sst>')
parts["xl/calcChain.xml"] = DECL + f'<calcChain xmlns="{MAIN}"><c r="B5" i="1"/><c r="B4" i="1"/></calcChain>'
parts["xl/worksheets/sheet1.xml"] = DECL + (
    f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><dimension ref="A1:D5"/>'
    '<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>'
    '<cols><col min="1" max="1" width="18.7109375" customWidth="1"/><col min="2" max="4" width="10.7109375" customWidth="1"/></cols>'
    '<sheetData><row r="1" spans="1:4" ht="18.75" customHeight="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" s="1"/><c r="C1" s="1"/><c r="D1" s="1"/></row>'
    '<row r="3" spans="1:4"><c r="A3" t="s"><v>1</v></c><c r="B3" s="2"><v>3.125</v></c></row>'
    '<row r="4" spans="1:4"><c r="A4" t="s"><v>2</v></c><c r="B4"><f>INT(90/FuelPerLap)</f><v>28</v></c></row>'
    '<row r="5" spans="1:4"><c r="A5" t="s"><v>3</v></c><c r="B5" s="2"><f>B4*B3</f><v>87.5</v></c></row></sheetData>'
    '<mergeCells count="1"><mergeCell ref="A1:D1"/></mergeCells>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>')
laps_rows = "".join(
    f'<row r="{r}"><c r="A{r}"><v>{r - 1}</v></c><c r="B{r}"><v>{100 + (r * 37) % 11}.{r:03d}</v></c></row>'
    for r in range(2, 12))
parts["xl/worksheets/sheet2.xml"] = DECL + (
    f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}"><dimension ref="A1:B11"/>'
    '<sheetViews><sheetView workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/>'
    '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Lap</t></is></c><c r="B1" t="inlineStr"><is><t>Time</t></is></c></row>'
    + laps_rows + '</sheetData>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><drawing r:id="rId1"/></worksheet>')
parts["xl/worksheets/_rels/sheet2.xml.rels"] = DECL + (
    f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/drawing" Target="../drawings/drawing1.xml"/></Relationships>')
parts["xl/chartsheets/sheet1.xml"] = DECL + (
    f'<chartsheet xmlns="{MAIN}" xmlns:r="{REL}"><sheetPr/><sheetViews><sheetView workbookViewId="0"/></sheetViews>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><drawing r:id="rId1"/></chartsheet>')
parts["xl/chartsheets/_rels/sheet1.xml.rels"] = DECL + (
    f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/drawing" Target="../drawings/drawing2.xml"/></Relationships>')


def drawing(anchor):
    return DECL + (
        '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">' + anchor +
        '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>'
        '</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
        '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
        f'<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="{REL}" r:id="rId1"/>'
        '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>' +
        ('</xdr:twoCellAnchor>' if anchor.startswith('<xdr:two') else '</xdr:absoluteAnchor>') + '</xdr:wsDr>')


parts["xl/drawings/drawing1.xml"] = drawing(
    '<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
    '<xdr:to><xdr:col>10</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>16</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>')
parts["xl/drawings/drawing2.xml"] = drawing(
    '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="8666049" cy="6293304"/>')
for n in (1, 2):
    parts[f"xl/drawings/_rels/drawing{n}.xml.rels"] = DECL + (
        f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/chart" Target="../charts/chart{n}.xml"/></Relationships>')
    parts[f"xl/charts/chart{n}.xml"] = DECL + (
        '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
        f'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="{REL}"><c:chart><c:plotArea><c:layout/>'
        '<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/><c:order val="0"/>'
        '<c:cat><c:numRef><c:f>Laps!$A$2:$A$11</c:f></c:numRef></c:cat>'
        '<c:val><c:numRef><c:f>Laps!$B$2:$B$11</c:f></c:numRef></c:val></c:ser>'
        '<c:axId val="1"/><c:axId val="2"/></c:barChart>'
        '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
        '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="l"/><c:crossAx val="1"/></c:valAx>'
        '</c:plotArea></c:chart></c:chartSpace>')
# A part of another program's own: nothing refers to it and it must come through untouched.
parts["customXml/teamNotes.bin"] = bytes(range(256)).hex()

here = os.path.dirname(os.path.abspath(__file__))
with zipfile.ZipFile(os.path.join(here, "team-template.xlsx"), "w", zipfile.ZIP_DEFLATED) as book:
    for name, text in parts.items():
        info = zipfile.ZipInfo(name, date_time=(2009, 3, 20, 10, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        book.writestr(info, text.encode("utf-8"))
