#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/seed-*, built from the
fixtures in tests/data and a few typical back-end answers. Each seed has the layout its target
reads (control bytes, zero-ended fields, then the rest; see fuzz/FuzzInput.h)."""
import glob
import hashlib
import os

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "tests", "data")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fixtures(*patterns):
    out = []
    for p in patterns:
        out += sorted(glob.glob(os.path.join(data, p), recursive=True))
    return [read(p) for p in out if os.path.isfile(p)]


pages = fixtures("decode/*.htm", "articles/**/*.htm*", "articles/**/*.txt")
category_page = ('<select name="cid" id="cid"><option value="0">选择分类</option>'
                 '<option value="1" disabled="disabled">频道</option>'
                 '<option value="2">&nbsp;&nbsp;├ 公司新闻</option></select>'
                 '<input type="hidden" name="FORM_HASH" value="083d2a4ee6588f55" />'
                 '<a href="/a/1.html" title="t">标题&amp;一</a><title>后台</title>').encode("utf-8")
pages.append(category_page)
jsons = [
    b'{"log_id":1,"items":[{"item":"\\u4e2d\\u56fd","pos":"ns","basic_words":["a","b"]},{"item":"x"}]}',
    b'{"code":"0","data":{"ke":[{"score":"0.9","word":"\xe5\x85\xb3\xe9\x94\xae"}]},"desc":"success"}',
    b"{'errcode':0,'data':'text with \\\"quotes\\\" and a.dot','list':[1,2,[3,{\"k.k\":4}]]}",
    b'{"error_code":110,"error_msg":"Access token invalid"}',
]
ini = read(os.path.join(data, "settings", "roundtrip.ini"))

# Deep and wide pages: the shapes that stall a rich-text view, small enough to keep as seeds.
deep_pages = [
    b"<html><body>" + b"<div>" * 1000 + b"x" + b"</div>" * 1000 + b"</body></html>",
    b"<html><body>" + b"<div class=a>" * 600 + b"x</body></html>",
    b"<body>" + b"<table><tr><td>" * 200 + b"x" + b"</td></tr></table>" * 200,
    b"<body>" + b"<span><b><font color=red>" * 200 + b"x",
    b"<body>" + b"".join(b"<n%d>x" % i for i in range(300)),
    b"<body>" + b"<p>x<br><li>y<td>z<img src=a.png>" * 400 + b"</body>",
]


def z(*fields):
    return b"".join(f + b"\0" for f in fields)


seeds = {
    "html_scanner": [bytes([flags, nth]) + z(tag, name, value, filt) + page
                     for page in pages
                     for flags, nth, tag, name, value, filt in [
                         (4, 0, b"a", b"href", b"", b""),
                         (4 | 8, 1, b"option", b"value", b"2", b""),
                         (4 | 16, 0, b"", b"", b"", b""),
                         (4 | 2, 0, b"input", b"name", b"form_hash", b"hidden"),
                         (1 | 4, 2, b"meta", b"content", b"charset", b"")]]
                    + [bytes([flags, 0]) + z(tag, b"", b"", b"") + page
                       for page in deep_pages for flags, tag in [(4 | 16, b""), (4, b"div"), (8, b"td")]],
    "page_weight": [bytes([0]) + page for page in pages + deep_pages] + [bytes([2]) + deep_pages[0].replace(b"x", "登录失败".encode("utf-8"))],
    "tag_masker": [bytes([flags]) + z(ph) + page for page in pages for flags, ph in [(0, b""), (3, b"#TAG#")]],
    "text_between": [bytes([flags, 0, 0, 1]) + z(s, e) + page
                     for page in pages
                     for flags, s, e in [(0, b"<title>", b"</title>"), (0, b"value=''", b"''"),
                                         (1, b"<option", b"</option>"), (2, b"", b"")]],
    "json_doc": [bytes([flags]) + z(path) + j for j in jsons
                 for flags, path in [(0, b"items[1].item"), (1, b"data.ke.[0].word"), (2, b"list.[3].[2]"), (0, b"")]],
    "decode_text": [bytes([setting]) + raw for raw in fixtures("decode/*") for setting in range(5)],
    "entity_codecs": [bytes([0]) + page for page in pages] + [
        b"\0&lt;p&gt;&#20013;&#x4E2D;&nbsp;&amp;&unknown;&#0;&#xD83D;&",
        b"\2\\u4e2d\\u56fd \\ud83d\\ude00 \\\\n \\\" \\/ \\t \\u12",
    ],
    "settings_store": [bytes([0x83]) + z(ini) + b"\0" + z("站点配置".encode("gb18030"), "站点数".encode("gb18030"), b"1")
                       + b"\3" + z(b"s", b"k", b"bytes") + b"\1" + z(b"[x]", b"", b""),
                       bytes([0x02]) + z(b"[a]\r\nk=v\r\n[b]\r\nk=w") + b"\2" + z(b"a", b"", b"") + b"\0" + z(b"b", b"k", b"new")],
    "settings_file": [ini, b"[\xd5\xbe\xb5\xe3\xc5\xe4\xd6\xc3]\r\n\xd5\xbe\xb5\xe3\xca\xfd=2\r\n"],
}

for target, inputs in seeds.items():
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, "seed-*")):
        os.remove(old)
    for item in inputs:
        name = "seed-" + hashlib.sha1(item).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(item)
    print(target, len(inputs))
