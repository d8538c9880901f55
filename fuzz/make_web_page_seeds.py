#!/usr/bin/env python3
"""Writes the seed corpus of the web_page target.

Each seed starts with a mode byte (bit 0: the accented letters replaced), the
control's width and height bytes, a count of pointer steps and three bytes
for each (what, x, y), then the markup.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Hover, click, drag, wheel and the leave watch over the page.
STEPS = [(0, 40, 20), (1, 30, 30), (2, 128, 128), (3, 10, 1), (0, 200, 60), (4, 0, 0), (1, 20, 200)]


def header(replace=False, width=106, height=100, steps=STEPS):
    out = bytearray([1 if replace else 0, width, height, len(steps)])
    for what, x, y in steps:
        out += bytes([what, x, y])
    return bytes(out)


def sample():
    with open(os.path.join(ROOT, 'resources', 'html', 'css-sample.html'), 'rb') as f:
        return f.read()


SEEDS = {
    'sample-219': header() + sample(),
    'sample-219-wide-replaced': header(True, 160, 100) + sample(),
    'table': header() + b"""<table border=1 cellspacing=0 cellpadding=3 width=100%>
<caption>Sizes</caption><thead><tr><th colspan=2>Name</th><th>Pixels</th></tr></thead>
<tbody><tr><td rowspan=2>Thumbs</td><td>small</td><td align=right>120</td></tr>
<tr><td>large</td><td style="background:#ffe0e0; border:3px double blue">240</td></tr>
<tr><td><table><tr><td>nested</td></tr></table></td><td></td><td>x</td></tr></tbody></table>""",
    'lists': header() + b"""<ul><li>disc<ul><li>circle<ul><li>square</li></ul></li></ul></li></ul>
<ol start=3><li>three</li><li value=9>nine</li></ol>
<ol style="list-style-type: upper-roman"><li>i</li><li>ii</li></ol>
<ul style="list-style: inside square"><li>inside</li></ul><dl><dt>term</dt><dd>meaning</dd></dl>""",
    'nested-inline': header() + b"""<p><b>bold <i>italic <u>under <span style="font-size:200%; color:red">big
<span style="font-size:5%">tiny <s>struck</s> <sub>sub</sub><sup>sup</sup></span></span></u></i></b>
<a href="#x"><b>bold link</b> <span style="text-decoration: overline line-through">over</span></a></p>""",
    'broken-tags': header() + b"""<p><b>unclosed <i>cross</b> closed</i> <table><td>cell<div>div in cell</table>
</p></p><<>><a href=x<a href="#y">inner</a><style>a{color:</style><div style="width:-5px;height:1e9px">
<!-- unclosed comment""",
    'entities': header(True) + b"""<p>&eacute;&egrave;&agrave; &amp;amp; &#x1F600; &#0; &#xD800; &#1114112;
&bogus; &nbsp;&nbsp; &lt;b&gt; caf\xc3\xa9 cr\xc3\xa8me \xc3\x89T\xc3\x89</p><xmp>&eacute; \xc3\xa9</xmp>""",
    'invalid-utf8': header(True) + b"""<p style="font-family:'\xff\xfe', serif">\xff\xfe\xc3\x28 \xe2\x82 \xf0\x90\x80
\xc3 \xa9\xc3\xa9\xed\xa0\x80</p><a href="\xc3\xa9\xff">\xc0\xaf link</a>""",
    'deep-over-the-cap': header() + b"<div>" * 600 + b"deep",
    # As deep as 64 KB nest: the parser's depth is measured without its
    # error records, which would cost the square of the depth.
    'deep-64k': header(steps=STEPS[:2]) + b"<b>" * 21000 + b"deep",
    'deep-under-the-cap': header() + b"<div style='border:1px solid red;padding:1px'>" * 120 + b"<b>" * 380 + b"deep",
    'body-attributes': header() + b"""<body bgcolor=#fdf6e3 text=navy link=red vlink="#800080" alink='x}y{'>
<h1>Heading</h1><p>text <a href="APP:Word">app link</a> <a href="http://example.com/a b">away</a></p></body>""",
    'boxes-and-clips': header() + b"""<style>
.c { overflow: hidden; width: 60px; height: 20px; border: 2px dotted green; border-radius: 5px; }
.f { float: left; width: 30%; background: #eef; } .a { position: absolute; left: -10px; top: 300px; }
.x { position: fixed; right: 0; bottom: 0; } .t { text-transform: uppercase; font-family: "Courier New", mono; }
</style><div class=c>clipped text that runs on and on and on</div><div class=f>float</div>
<div class=a>absolute</div><div class=x>fixed</div><p class=t>transformed caf\xc3\xa9</p>
<pre>pre   formatted
	tab</pre><hr><br><br><img src="x.png" width=100 height=100><input type=text value=x>
<p style="text-transform:capitalize; letter-spacing:3px; word-spacing:9px">capital words</p>""",
    'media-and-imports': header() + b"""<style>@import url(other.css); @media (max-width: 100px) { body { color: red } }
@media print { body { display: none } } body { font: italic bold 12px/30px Georgia, serif }</style>
<link rel=stylesheet href=x.css><p>media</p>""",
}


def main():
    folder = os.path.join(HERE, 'corpus', 'web_page')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
