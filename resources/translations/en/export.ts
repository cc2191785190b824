<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Exportar Vídeo - %@</source>
        <translation>Export Video - %@</translation>
    </message>
    <message>
        <source>Um arquivo SRT guarda uma única legenda, e seriam exportadas %lld: %@. Exporte em MKV, MP4 ou MOV, ou deixe só uma legenda com falas.</source>
        <translation>An SRT file holds a single subtitle, and this export would write %lld: %@. Export to MKV, MP4 or MOV, or keep only one subtitle with lines.</translation>
    </message>
    <message>
        <source>Filmes</source>
        <translation>Movies</translation>
    </message>
    <message>
        <source>MKV preserva os estilos visuais das legendas. MP4, MOV e SRT mantêm texto e tempo, mas removem cores, fontes, posição e outros estilos.</source>
        <translation>MKV keeps the subtitles' visual styles. MP4, MOV and SRT keep text and timing but drop colours, fonts, position and other styles.</translation>
    </message>
    <message>
        <source>Gerando legendas...</source>
        <translation>Generating subtitles...</translation>
    </message>
    <message>
        <source>Exportando vídeo...</source>
        <translation>Exporting video...</translation>
    </message>
    <message>
        <source>Falha na exportação do vídeo</source>
        <translation>The video export failed</translation>
    </message>
    <message>
        <source>Nenhum arquivo de saída gerado</source>
        <translation>No output file was produced</translation>
    </message>
    <message>
        <source>O formato %@ não aceita o vídeo (%@) deste arquivo. Exporte em %@.</source>
        <translation>The %@ format cannot hold this file's video (%@). Export to %@.</translation>
    </message>
    <message>
        <source>O formato %@ não aceita o áudio (%@) deste arquivo. Exporte em %@.</source>
        <translation>The %@ format cannot hold this file's audio (%@). Export to %@.</translation>
    </message>
    <message>
        <source>O formato %@ não aceita as legendas (%@) deste arquivo. Exporte em %@.</source>
        <translation>The %@ format cannot hold this file's subtitles (%@). Export to %@.</translation>
    </message>
    <message>
        <source>O arquivo escolhido é usado pela própria exportação. Escolha outro nome ou outra pasta.</source>
        <translation>The chosen file is one the export itself reads. Choose another name or folder.</translation>
    </message>
</context>
</TS>
