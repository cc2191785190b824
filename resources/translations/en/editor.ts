<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message>
        <source>%@ • %lld legendas • %@ • %lld personalizadas</source>
        <translation>%@ • %lld subtitles • %@ • %lld customized</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation>00:00:00</translation>
    </message>
    <message>
        <source>A legenda "%@" será removida da lista de edição. O arquivo de vídeo original não será alterado.</source>
        <translation>The subtitle "%@" will be removed from the editing list. The original video file will not be changed.</translation>
    </message>
    <message>
        <source>Aplicar preset</source>
        <translation>Apply preset</translation>
    </message>
    <message>
        <source>Buscar legenda</source>
        <translation>Search subtitles</translation>
    </message>
    <message>
        <source>Colar estilo</source>
        <translation>Paste style</translation>
    </message>
    <message>
        <source>Copiar estilo</source>
        <translation>Copy style</translation>
    </message>
    <message>
        <source>Criar cópia editável</source>
        <translation>Create editable copy</translation>
    </message>
    <message>
        <source>Criar grupo</source>
        <translation>Create group</translation>
    </message>
    <message>
        <source>Criar legenda</source>
        <translation>Create subtitle</translation>
    </message>
    <message>
        <source>Criar novo grupo</source>
        <translation>Create new group</translation>
    </message>
    <message>
        <source>Crie a primeira legenda informando início, fim e texto.</source>
        <translation>Create the first subtitle with its start, end and text.</translation>
    </message>
    <message>
        <source>Crie um novo grupo ou transcreva o áudio do vídeo.</source>
        <translation>Create a new group or transcribe the video's audio.</translation>
    </message>
    <message>
        <source>Cópia editável</source>
        <translation>Editable copy</translation>
    </message>
    <message>
        <source>Duplicar</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Embutida</source>
        <translation>Embedded</translation>
    </message>
    <message>
        <source>Erro ao extrair</source>
        <translation>Extraction error</translation>
    </message>
    <message>
        <source>Esta ação não pode ser desfeita.</source>
        <translation>This action cannot be undone.</translation>
    </message>
    <message>
        <source>Excluir grupo</source>
        <translation>Delete group</translation>
    </message>
    <message>
        <source>Excluir grupo de legendas?</source>
        <translation>Delete subtitle group?</translation>
    </message>
    <message>
        <source>Excluir legenda embutida?</source>
        <translation>Remove embedded subtitle?</translation>
    </message>
    <message>
        <source>Excluir legenda?</source>
        <translation>Delete subtitle?</translation>
    </message>
    <message>
        <source>Fim</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Fim da legenda</source>
        <translation>Subtitle end</translation>
    </message>
    <message>
        <source>Grupo de legendas</source>
        <translation>Subtitle group</translation>
    </message>
    <message>
        <source>Grupo de legendas ativo</source>
        <translation>Active subtitle group</translation>
    </message>
    <message>
        <source>Horário inválido</source>
        <translation>Invalid time</translation>
    </message>
    <message>
        <source>Informe um nome para o novo grupo de legendas.</source>
        <translation>Enter a name for the new subtitle group.</translation>
    </message>
    <message>
        <source>Informe um novo nome para este grupo de legendas.</source>
        <translation>Enter a new name for this subtitle group.</translation>
    </message>
    <message>
        <source>Início</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Início da legenda</source>
        <translation>Subtitle start</translation>
    </message>
    <message>
        <source>Legenda #%@</source>
        <translation>Subtitle #%@</translation>
    </message>
    <message>
        <source>Legendas embutidas são somente leitura.</source>
        <translation>Embedded subtitles are read-only.</translation>
    </message>
    <message>
        <source>Mais opções da legenda</source>
        <translation>More subtitle options</translation>
    </message>
    <message>
        <source>Nenhum grupo de legenda selecionado</source>
        <translation>No subtitle group selected</translation>
    </message>
    <message>
        <source>Nenhum grupo encontrado</source>
        <translation>No group found</translation>
    </message>
    <message>
        <source>Nenhuma legenda neste grupo</source>
        <translation>No subtitles in this group</translation>
    </message>
    <message>
        <source>Nome do grupo</source>
        <translation>Group name</translation>
    </message>
    <message>
        <source>Nova legenda</source>
        <translation>New subtitle</translation>
    </message>
    <message>
        <source>Novo grupo de legenda</source>
        <translation>New subtitle group</translation>
    </message>
    <message>
        <source>O grupo "%@" será removido. Esta ação não pode ser desfeita.</source>
        <translation>The group "%@" will be removed. This action cannot be undone.</translation>
    </message>
    <message>
        <source>O início deve ser anterior ao fim.</source>
        <translation>The start must be before the end.</translation>
    </message>
    <message>
        <source>Personalizado</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Renomear grupo</source>
        <translation>Rename group</translation>
    </message>
    <message>
        <source>Reverter para o grupo</source>
        <translation>Revert to group</translation>
    </message>
    <message>
        <source>Salvar legenda</source>
        <translation>Save subtitle</translation>
    </message>
    <message>
        <source>Selecione o grupo para editar:</source>
        <translation>Select the group to edit:</translation>
    </message>
    <message>
        <source>Selecione ou crie um grupo de legenda para começar a editar.</source>
        <translation>Select or create a subtitle group to start editing.</translation>
    </message>
    <message>
        <source>Selecione uma opção</source>
        <translation>Select an option</translation>
    </message>
    <message>
        <source>Texto da legenda</source>
        <translation>Subtitle text</translation>
    </message>
    <message>
        <source>Todas as cenas</source>
        <translation>All scenes</translation>
    </message>
    <message>
        <source>Total de %lld legendas</source>
        <translation>%lld subtitles in total</translation>
    </message>
    <message>
        <source>Usar tempo atual do vídeo</source>
        <translation>Use the video's current time</translation>
    </message>
    <message>
        <source>Use o formato HH:MM:SS ou HH:MM:SS.mmm</source>
        <translation>Use the format HH:MM:SS or HH:MM:SS.mmm</translation>
    </message>
    <message>
        <source>Salvar</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Excluir</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Erro ao salvar</source>
        <translation>Error saving</translation>
    </message>
    <message>
        <source>Carregando...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Tradução</source>
        <translation>Translation</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Legenda %lld: %@</source>
        <translation>Subtitle %lld: %@</translation>
    </message>
    <message>
        <source>Sem texto</source>
        <translation>No text</translation>
    </message>
    <message>
        <source>Selecionada</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>Estilo personalizado</source>
        <translation>Custom style</translation>
    </message>
</context>
</TS>
