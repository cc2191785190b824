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
        <source>O vídeo original “%1$@” não está mais em %2$@. Conecte de novo o disco ou cartão onde ele está e exporte outra vez.</source>
        <translation>The original video “%1$@” is no longer in %2$@. Connect the drive or card it is on again and export once more.</translation>
    </message>
    <message>
        <source>O vídeo original “%@” não está acessível.</source>
        <translation>The original video “%@” cannot be reached.</translation>
    </message>
    <message>
        <source>Ele estava em %1$@: conecte de novo o disco ou cartão e exporte outra vez, ou exporte a cópia que o app fez para reproduzi-lo (%2$@), recodificada e de qualidade mais baixa, sem as legendas próprias do original.</source>
        <translation>It was in %1$@: connect the drive or card again and export once more, or export the copy the app made to play it (%2$@), re-encoded and of lower quality, without the original's own subtitles.</translation>
    </message>
    <message>
        <source>Exportar a cópia</source>
        <translation>Export the copy</translation>
    </message>
    <message>
        <source>%1$@ ou %2$@</source>
        <translation>%1$@ or %2$@</translation>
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
