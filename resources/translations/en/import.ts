<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>Abrir</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Escolha um arquivo de vídeo, como MP4, MKV, MOV ou AVI.</source>
        <translation>Choose a video file, such as MP4, MKV, MOV or AVI.</translation>
    </message>
    <message>
        <source>“%@” não é um vídeo</source>
        <translation>“%@” is not a video</translation>
    </message>
    <message>
        <source>Abrir projeto</source>
        <translation>Open project</translation>
    </message>
    <message>
        <source>Abrir projeto…</source>
        <translation>Open project…</translation>
    </message>
    <message>
        <source>Arquivo do projeto</source>
        <translation>Project file</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Carregando vídeo completo...</source>
        <translation>Loading full video...</translation>
    </message>
    <message>
        <source>Continuar</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Continuar mesmo assim</source>
        <translation>Continue anyway</translation>
    </message>
    <message>
        <source>Dica: quanto mais claro o áudio, melhor a precisão da transcrição.</source>
        <translation>Tip: the clearer the audio, the more accurate the transcription.</translation>
    </message>
    <message>
        <source>Escolha um arquivo .norvelin ou .norvelinbundle.</source>
        <translation>Choose a .norvelin or .norvelinbundle file.</translation>
    </message>
    <message>
        <source>Escolher…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Este pacote inclui o vídeo. A importação começará ao abrir.</source>
        <translation>This bundle includes the video. The import will start when you open it.</translation>
    </message>
    <message>
        <source>Este vídeo parece incompatível com o arquivo do projeto. Você pode continuar mesmo assim.</source>
        <translation>This video seems incompatible with the project file. You can continue anyway.</translation>
    </message>
    <message>
        <source>Falha ao abrir projeto</source>
        <translation>Failed to open project</translation>
    </message>
    <message>
        <source>Falha ao carregar o vídeo</source>
        <translation>Failed to load the video</translation>
    </message>
    <message>
        <source>Falha ao copiar o vídeo</source>
        <translation>Failed to copy the video</translation>
    </message>
    <message>
        <source>Legendou?</source>
        <translation>Subtitled?</translation>
    </message>
    <message>
        <source>Nenhum arquivo selecionado</source>
        <translation>No file selected</translation>
    </message>
    <message>
        <source>Nenhum vídeo selecionado</source>
        <translation>No video selected</translation>
    </message>
    <message>
        <source>Não foi possível continuar</source>
        <translation>Couldn't continue</translation>
    </message>
    <message>
        <source>O arquivo não existe.</source>
        <translation>The file doesn't exist.</translation>
    </message>
    <message>
        <source>O arquivo é grande demais para um projeto (mais de %lld MB).</source>
        <translation>The file is too large for a project (over %lld MB).</translation>
    </message>
    <message>
        <source>O vídeo deste projeto não está mais disponível.</source>
        <translation>This project's video is no longer available.</translation>
    </message>
    <message>
        <source>Preparando vídeo completo...</source>
        <translation>Preparing full video...</translation>
    </message>
    <message>
        <source>Projeto "%@" não inclui vídeo. Escolha o arquivo de vídeo correspondente.</source>
        <translation>Project "%@" doesn't include a video. Choose the matching video file.</translation>
    </message>
    <message>
        <source>Projeto aberto</source>
        <translation>Project opened</translation>
    </message>
    <message>
        <source>Projetos</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Remover dos recentes</source>
        <translation>Remove from recents</translation>
    </message>
    <message>
        <source>Selecionar vídeo</source>
        <translation>Select video</translation>
    </message>
    <message>
        <source>Transcreva, edite e exporte seus vídeos com facilidade.</source>
        <translation>Transcribe, edit and export your videos with ease.</translation>
    </message>
    <message>
        <source>Transcrição automática</source>
        <translation>Automatic transcription</translation>
    </message>
    <message>
        <source>Trocar vídeo</source>
        <translation>Change video</translation>
    </message>
    <message>
        <source>Vídeo</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Vídeo incompatível</source>
        <translation>Incompatible video</translation>
    </message>
    <message>
        <source>Vídeos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>O vídeo do projeto não pôde ser copiado para a pasta de dados.</source>
        <translation>The project's video could not be copied into the data folder.</translation>
    </message>
</context>
</TS>
