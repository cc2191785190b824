<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Não foi possível acessar o arquivo selecionado.</source>
        <translation>Could not access the selected file.</translation>
    </message>
    <message>
        <source>O %@ não está instalado, e o Norvelin precisa dele para abrir e exportar vídeos. Instale-o com: sudo apt install ffmpeg</source>
        <translation>%@ is not installed, and Norvelin needs it to open and export videos. Install it with: sudo apt install ffmpeg</translation>
    </message>
    <message>
        <source>Falha ao copiar o vídeo para o workspace.</source>
        <translation>Failed to copy the video to the workspace.</translation>
    </message>
    <message>
        <source>Um arquivo SRT guarda uma única legenda. Escolha uma legenda ou exporte em MKV.</source>
        <translation>An SRT file holds a single subtitle track. Choose one subtitle group or export to MKV.</translation>
    </message>
    <message>
        <source>O formato %@ não aceita estas legendas. Exporte em MKV, MP4 ou MOV.</source>
        <translation>The %@ format cannot hold these subtitles. Export to MKV, MP4 or MOV.</translation>
    </message>
    <message>
        <source>O disco está cheio: não há espaço para salvar o vídeo exportado. Libere espaço e exporte de novo.</source>
        <translation>The disk is full: there is no room to save the exported video. Free some space and export again.</translation>
    </message>
    <message>
        <source>Arquivos de legendas dos grupos</source>
        <translation>The groups' subtitle files</translation>
    </message>
    <message>
        <source>Legendas do grupo “%@”</source>
        <translation>Subtitles of the group “%@”</translation>
    </message>
    <message>
        <source>O %@ demorou demais e foi interrompido após %@ s.</source>
        <translation>%@ took too long and was stopped after %@ s.</translation>
    </message>
    <message>
        <source>A prévia gerada não pode ser reproduzida.</source>
        <translation>The generated preview cannot be played.</translation>
    </message>
</context>
</TS>
