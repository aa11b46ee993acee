'use strict';
// The page: its buttons call the core (compiled to WebAssembly) and show what it gives back.
// Nothing is sent anywhere: files come from the user's disk and go back to it as downloads.
(() => {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let core = null;
  // The notices the desktop program shows too, from texts/notices.txt, put into the page by
  // web/assemble.py as a data block.
  const notices = JSON.parse($('QuillnetNotices').textContent);

  // Message boxes: a caption, a text and OK; resolves when closed.
  function messageBox(text, caption, isError = false) {
    const dialog = $('MessageDialog');
    $('MessageCaption').textContent = caption;
    $('MessageText').textContent = text;
    dialog.classList.toggle('error', isError);
    return new Promise((resolve) => {
      dialog.addEventListener('close', () => resolve(), { once: true });
      dialog.showModal();
      $('MessageOkButton').focus();
    });
  }

  // An error of the core, shown as the desktop program shows it: in a box under the program's
  // title. The status line keeps it until the next success.
  function showError(message) {
    $('StatusInformation').value = message;
    return messageBox(message, 'Quillnet', true);
  }

  function setStatus(text) { $('StatusInformation').value = text; }

  // A question with two answers, as the desktop program's Yes and No: `goOn` names the first,
  // Cancel is the one focused and what Escape gives. Resolves true for `goOn`; the focus then goes
  // back to `returnTo`, whatever the answer.
  function ask(problem, question, goOn, returnTo) {
    const dialog = $('QuestionDialog');
    $('QuestionCaption').textContent = 'Quillnet';
    $('QuestionProblem').textContent = problem;
    $('QuestionText').textContent = question;
    $('QuestionGoOnButton').textContent = goOn;
    dialog.returnValue = '';  // what Escape leaves, where the last answer would otherwise stay
    return new Promise((resolve) => {
      dialog.addEventListener('close', () => {
        returnTo.focus();
        resolve(dialog.returnValue === 'go-on');
      }, { once: true });
      dialog.showModal();
      $('QuestionCancelButton').focus();
    });
  }

  // The module's memory could not grow to hold a text or a file.
  class OutOfMemory extends Error {}

  function inputView(size) {
    const view = core.inputView(size);
    if (!(view instanceof Uint8Array)) throw new OutOfMemory(view.error);
    return view;
  }

  // Writes a text into the module's memory as UTF-8 and returns its length in bytes.
  function putText(text) {
    return encoder.encodeInto(text, inputView(text.length * 3)).written;
  }

  function putBytes(bytes) {
    inputView(bytes.length).set(bytes);
    return bytes.length;
  }

  // A handler whose failure, whatever it is, reaches the user in words instead of the console.
  function guarded(handler) {
    return async (...args) => {
      try {
        await handler(...args);
      } catch (error) {
        const text = error instanceof OutOfMemory ? error.message
          : `Something went wrong: ${error?.message ?? error}`;
        showError(text);
      }
    };
  }

  // The position (1-based, in characters as the core counts them) and code of the first half
  // of a surrogate pair standing alone in a text, or null. A box can hold one, and TextEncoder
  // would silently write it as U+FFFD.
  function loneSurrogate(text) {
    if (typeof text.isWellFormed === 'function' ? text.isWellFormed() : !/[\uD800-\uDFFF]/u.test(text)) {
      return null;
    }
    let position = 0;
    for (let i = 0; i < text.length; i += 1) {
      position += 1;
      const unit = text.charCodeAt(i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const next = text.charCodeAt(i + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          i += 1;
          continue;
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        return { position, code: unit.toString(16).toUpperCase() };
      }
    }
    return null;
  }

  // The output: a text box for texts it shows without a pause, and for longer ones a view that
  // lays out only the rows in sight, as the desktop program's boxes do. A browser's text box lays
  // out the whole text at once, which for a few MiB of scrambled text (one long line full of
  // control pictures that need another font) takes seconds to minutes.
  const boxLimit = 100000;
  let bigOutput = null;  // the text the view shows, or null when the box holds the output

  function showOutput(text) {
    const big = text.length > boxLimit;
    bigOutput = big ? text : null;
    $('OutputBox').value = big ? '' : text;
    $('OutputBox').hidden = big;
    $('OutputNote').hidden = !big;
    outputView.show(big ? text : '');
  }

  const outputText = () => bigOutput ?? $('OutputBox').value;

  // The view: a scrolling box as tall as all the rows would be, holding only the rows in sight.
  // Rows are the text's lines cut every `columns` characters (the box's width in its monospace
  // font); a row is one line of its own height, so that the view knows where each row is without
  // laying any out. Past the height a browser allows an element, scrolling maps onto the rows.
  const outputView = (() => {
    const view = $('OutputView');
    const spacer = view.querySelector('.spacer');
    const rowsBox = view.querySelector('.rows');
    const rowHeight = 20;
    const maxHeight = 4000000;
    let text = '';
    let starts = new Uint32Array(0);
    let count = 0;
    let columns = 0;
    let queued = false;

    function measureColumns() {
      const probe = document.createElement('span');
      probe.textContent = 'M'.repeat(64);
      rowsBox.replaceChildren(probe);
      const width = probe.getBoundingClientRect().width / 64;
      const style = getComputedStyle(rowsBox);
      const room = rowsBox.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return Math.max(8, Math.floor(room / (width || 8)));
    }

    function cutIntoRows() {
      let rows = new Uint32Array(Math.ceil(text.length / columns) + 1024);
      count = 0;
      const push = (at) => {
        if (count === rows.length) {
          const grown = new Uint32Array(rows.length * 2);
          grown.set(rows);
          rows = grown;
        }
        rows[count] = at;
        count += 1;
      };
      for (let at = 0; ;) {
        const lineBreak = text.indexOf('\n', at);
        const lineEnd = lineBreak < 0 ? text.length : lineBreak;
        let row = at;
        do {
          push(row);
          let next = row + columns;
          // A character of two code units stays whole on one row.
          const unit = text.charCodeAt(next);
          if (next < lineEnd && unit >= 0xDC00 && unit <= 0xDFFF) next -= 1;
          row = next;
        } while (row < lineEnd);
        if (lineBreak < 0) break;
        at = lineBreak + 1;
      }
      starts = rows;
    }

    function rowText(i) {
      let end = i + 1 < count ? starts[i + 1] : text.length;
      if (end > starts[i] && text.charCodeAt(end - 1) === 10) end -= 1;
      return text.slice(starts[i], end);
    }

    function draw() {
      queued = false;
      if (text === '' || view.hidden) return;
      const wanted = measureColumns();
      if (wanted !== columns) {
        columns = wanted;
        view.dataset.columns = String(columns);
        cutIntoRows();
      }
      const height = Math.min(count * rowHeight, maxHeight);
      spacer.style.height = `${height}px`;
      const inSight = Math.ceil(view.clientHeight / rowHeight) + 1;
      const top = view.scrollTop;
      let first;
      let at;
      if (count * rowHeight <= maxHeight) {
        first = Math.floor(top / rowHeight);
        at = first * rowHeight;
      } else {
        const range = Math.max(1, height - view.clientHeight);
        first = Math.round((Math.min(top, range) / range) * Math.max(0, count - inSight));
        at = top;
      }
      const shown = [];
      for (let i = first; i < Math.min(count, first + inSight); i += 1) {
        const row = document.createElement('div');
        row.textContent = rowText(i);
        shown.push(row);
      }
      rowsBox.style.top = `${at}px`;
      rowsBox.replaceChildren(...shown);
    }

    function queue() {
      if (!queued) {
        queued = true;
        requestAnimationFrame(draw);
      }
    }

    view.addEventListener('scroll', queue);
    new ResizeObserver(queue).observe(view);

    return {
      show(newText) {
        text = newText;
        columns = 0;
        starts = new Uint32Array(0);
        count = 0;
        view.hidden = text === '';
        view.dataset.length = String(text.length);
        rowsBox.replaceChildren();
        view.scrollTop = 0;
        if (text !== '') draw();
      },
    };
  })();

  // What each button checks its key for, and says when the key is not one: the box the key is
  // in, what to do where it holds nothing like a key, and the question where it holds one of
  // another shape. The desktop program says the same.
  const keyUses = {
    encrypt: {
      box: 'RemotePublicKey',
      button: 'EncryptButton',
      whatToDo: 'Paste your correspondent\'s key of 32 digits of 0 and 1 there.',
      question: 'Scramble with it all the same, as Quillnet has always read such a key?',
      goOn: 'Scramble with it all the same',
    },
    decrypt: {
      box: 'UserPublicKey',
      button: 'DecryptButton',
      whatToDo: 'Load your account first: Load Personal Account, at the top of the page.',
      question: 'Restore with it all the same, as Quillnet has always read such a key?',
      goOn: 'Restore with it all the same',
    },
  };

  // Whether the key is to be used, by the core's one rule for keys: a key of 32 digits is; nothing
  // like a key is refused with what to do, the focus put in its box; a key of another shape is
  // used when the user says so. Where it is not used, nothing on the page changes but the status
  // a refusal sets.
  async function keyToUse(use, key) {
    const check = core.checkKey(key, use.box);
    if (check.error) {
      await showError(check.error);
      return false;
    }
    if (check.verdict === 'key') return true;
    if (check.verdict === 'none') {
      await showError(`${check.message} ${use.whatToDo}`);
      $(use.box).focus();
      return false;
    }
    return ask(check.message, use.question, use.goOn, $(use.button));
  }

  // Encrypt scrambles the input for the correspondent, mail-safe or in the classic form as the
  // check box says; Decrypt restores a mail-safe block, wherever it stands in a pasted e-mail or
  // its source, or the classic form. A refused text empties the output, so that no wrong message
  // is shown beside the error.
  async function transform(encrypt) {
    const use = encrypt ? keyUses.encrypt : keyUses.decrypt;
    const key = $(use.box).value;
    if (!await keyToUse(use, key)) return;
    const text = $('InputBox').value;
    const lone = loneSurrogate(text);
    if (lone) {
      showOutput('');
      showError(`The text holds half of a character (U+${lone.code}, a lone surrogate) at position `
        + `${lone.position}: it cannot be written.`);
      return;
    }
    const mailSafe = $('MailSafeOutput').checked;
    const size = putText(text);
    const result = core.transformText(size, key, encrypt, encrypt && mailSafe);
    if (result.error) {
      showOutput('');
      showError(result.error);
      return;
    }
    showOutput(decoder.decode(core.outputView()));
    if (encrypt) setStatus(mailSafe ? 'Scrambled, mail-safe.' : 'Scrambled in the classic form.');
    else setStatus(result.warning ?? restoredStatus(result));
  }

  // What Decrypt restored from, in the desktop's words.
  function restoredStatus(result) {
    if (result.form !== 'mail-safe') return 'Restored from the classic form.';
    return result.keyConfirmed ? 'Restored from a mail-safe block; the key matches.'
      : 'Restored from a mail-safe block.';
  }

  async function copy(text, what) {
    if (text === '') {
      setStatus(`Nothing to copy: ${what} is empty.`);
      return;
    }
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // Where the clipboard interface is refused, the text box's own copy command.
      const box = document.createElement('textarea');
      box.value = text;
      box.setAttribute('readonly', '');
      box.className = 'visually-hidden';
      document.body.append(box);
      box.select();
      const copied = document.execCommand('copy');
      box.remove();
      if (!copied) {
        setStatus('The browser did not allow copying: select the text and copy it.');
        return;
      }
    }
    setStatus('Copied.');
  }

  // Panels are modal dialogs, as the desktop program's windows are; closing one returns the
  // focus to the button that opened it.
  // A panel opens at its top, even where its first control is its last button (Online Help on a
  // phone).
  function openPanel(id) {
    const panel = $(id);
    panel.showModal();
    const first = panel.querySelector('input, button:not([data-closes])') ?? panel.querySelector('button');
    first.focus({ preventScroll: true });
    panel.scrollTop = 0;
  }

  function closePanel(element) {
    const dialog = element.closest('dialog');
    if (dialog.open) dialog.close();
  }

  // A file, or a piece of one (a Blob), or its first `limit` bytes; null when it cannot be read.
  async function readFile(file, limit) {
    try {
      const piece = limit === undefined ? file : file.slice(0, limit);
      return new Uint8Array(await piece.arrayBuffer());
    } catch {
      return null;  // a folder, or a file the browser could not read
    }
  }

  async function loadAccount(file) {
    if (!file) return;
    // The key is in the first 32 characters: the rest of the file is never read.
    const bytes = await readFile(file, core.accountFileSize);
    if (bytes === null) {
      showError(core.ioMessage(core.accessDenied));
      return;
    }
    const account = core.readAccountFile(putBytes(bytes), file.name);
    if (account.error) {
      showError(account.error);
      return;
    }
    $('UserPublicKey').value = account.key;
    $('UserName').value = account.name;
    // A file saved twice or renamed ("ALICE (1)", "alice.txt") still loads, under the name the
    // desktop program would give it; the user is told which.
    setStatus(account.name === file.name ? ''
      : `The file "${file.name}" is not named as an account file is: its screen name is taken as `
        + `"${account.name}" (the first eight characters, in capitals).`);
    closePanel($('AccountFileInput'));
  }

  let keyGenerated = false;
  let generating = false;
  const nextFrame = () => new Promise((resolve) => setTimeout(resolve, 0));

  async function generateKey() {
    if (generating) return;
    generating = true;
    const button = $('GenerateKeyButton');
    const status = $('Status');
    const key = $('NewUserPublicKey');
    try {
      key.value = '';
      status.value = 'Generating...';
      await messageBox(notices.generation, 'Generate New Key');
      button.disabled = true;
      $('SaveAccountButton').disabled = true;
      const generation = new core.KeyGeneration();
      try {
        while (generation.remaining() > 0) {
          status.value += '>';
          key.value += generation.nextDigit();
          await nextFrame();  // lets the page show each pass
        }
      } finally {
        generation.delete();
      }
      status.value = 'Complete.';
      keyGenerated = true;
    } finally {
      generating = false;
      button.disabled = false;
      $('SaveAccountButton').disabled = false;
      button.focus();
    }
  }

  // Offers the account file as a download under the name the desktop program gives it.
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function saveAccount() {
    const screenName = $('NewUserName').value;
    const named = core.accountName(screenName);
    if (named.error) {
      showError(named.error);
      return;
    }
    if (!keyGenerated) {
      messageBox(notices['no-key'], 'Error');
      return;
    }
    const account = core.makeAccountFile(screenName, $('NewUserPublicKey').value);
    if (account.error) {
      showError(account.error);
      return;
    }
    download(account.name, account.bytes);
    await messageBox(account.name, 'FILE SAVED AS');
    $('SaveAccountButton').focus();
  }

  // The address book is read a piece at a time and its list is built a page at a time, so that
  // the page answers while it works and memory stays bounded whatever the file holds.
  const bookLimit = 64 * 1024 * 1024;
  const bookPiece = 1024 * 1024;
  const bookPage = 1000;
  let book = null;  // the book being shown: {reader, name, shown, limit, done}

  const mib = (bytes) => `${(bytes / (1024 * 1024)).toFixed(bytes < 10 * 1024 * 1024 ? 1 : 0)} MiB`;
  const entriesText = (n) => `${n.toLocaleString('en')} ${n === 1 ? 'entry' : 'entries'}`;

  function setBookStatus(text) { $('BookStatus').textContent = text; }

  // Lets go of the book shown: its entries' memory goes back to the module and the list empties.
  function closeBook() {
    if (book !== null) {
      book.reader.delete();
      book = null;
      core.release();
    }
    $('AddressBook').replaceChildren();
    $('BookMoreButton').hidden = true;
    setBookStatus('');
  }

  function entryButton(entry, index) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'BookEntry' + (index + 1);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = entry.name;
    name.title = entry.name;
    const key = document.createElement('span');
    key.className = 'key';
    key.textContent = entry.key;
    key.title = entry.key;
    button.append(name, key);
    if (entry.nameCut || entry.keyCut) {
      const mark = document.createElement('span');
      mark.className = 'cut';
      mark.textContent = `(cut: ${entry.nameCut ? 'the name' : 'the key'} is longer than `
        + `${core.bookLineBound} bytes)`;
      button.append(mark);
    }
    button.addEventListener('click', () => {
      $('RemoteName').value = entry.name;
      $('RemotePublicKey').value = entry.key;
      closePanel(button);
      setStatus(entry.nameCut || entry.keyCut
        ? `The entry is longer than ${core.bookLineBound} bytes a line: only its start was taken.` : '');
      $('RemotePublicKey').focus();
    });
    return button;
  }

  // Adds the entries read so far to the list, up to the book's limit of shown entries.
  function showEntries(current) {
    const list = $('AddressBook');
    const count = current.reader.count();
    const wanted = Math.min(count, current.limit);
    const first = current.shown === 0;
    if (current.shown < wanted) {
      const got = current.reader.entries(current.shown, wanted - current.shown);
      if (got.error) throw new Error(got.error);
      const items = document.createDocumentFragment();
      got.entries.forEach((entry, i) => {
        const item = document.createElement('li');
        item.append(entryButton(entry, current.shown + i));
        items.append(item);
      });
      list.append(items);
      current.shown = wanted;
      if (first) list.querySelector('button').focus();
    }
    const more = $('BookMoreButton');
    more.hidden = !current.done || current.shown >= count;
    more.textContent = `Show ${Math.min(bookPage, count - current.shown).toLocaleString('en')} more`;
    if (!current.done) {
      setBookStatus(`Reading ${current.name}: ${entriesText(count)} so far...`);
    } else if (count === 0) {
      setBookStatus('');
      const item = document.createElement('li');
      item.className = 'empty';
      item.textContent = 'The address book has no entries.';
      list.replaceChildren(item);
    } else {
      setBookStatus(current.shown < count
        ? `Showing the first ${current.shown.toLocaleString('en')} of ${count.toLocaleString('en')} entries.`
        : `${entriesText(count)}.`);
    }
  }

  async function viewBook(file) {
    if (!file) return;
    closeBook();
    if (file.size > bookLimit) {
      showError(`${file.name} is ${mib(file.size)}: the page shows address books of up to `
        + `${mib(bookLimit)}.`);
      return;
    }
    const current = { reader: new core.BookReader(), name: file.name, shown: 0, limit: bookPage, done: false };
    book = current;
    try {
      showEntries(current);
      for (let at = 0; at < file.size; at += bookPiece) {
        const bytes = await readFile(file.slice(at, at + bookPiece));
        if (book !== current) return;  // closed, or another book chosen, meanwhile
        if (bytes === null) {
          closeBook();
          showError(core.ioMessage(core.accessDenied));
          return;
        }
        const fed = current.reader.feed(putBytes(bytes));
        if (fed.error) throw new Error(fed.error);
        showEntries(current);
        if (fed.ended) break;
      }
      const ended = current.reader.end();
      if (ended.error) throw new Error(ended.error);
      current.done = true;
      showEntries(current);
      core.release();
    } catch (error) {
      if (book === current) closeBook();
      throw error;
    }
  }

  function showMoreEntries() {
    if (book === null) return;
    const next = book.shown;
    book.limit += bookPage;
    showEntries(book);
    $(`BookEntry${next + 1}`)?.focus();
  }

  // A file chosen with the picker or dropped on the panel.
  function acceptFiles(panelId, inputId, handle) {
    const input = $(inputId);
    input.addEventListener('change', () => {
      const file = input.files[0];
      input.value = '';
      handle(file);
    });
    const panel = $(panelId);
    const zone = panel.querySelector('.drop');
    panel.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    panel.addEventListener('dragleave', () => zone.classList.remove('over'));
    panel.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      const files = event.dataTransfer.files;
      if (files.length > 0) handle(files[0]);
    });
  }

  function start(module) {
    core = module;
    $('EncryptButton').addEventListener('click', guarded(() => transform(true)));
    $('DecryptButton').addEventListener('click', guarded(() => transform(false)));
    $('CopyOutputButton').addEventListener('click', guarded(() => copy(outputText(), 'the output')));
    $('CopyKeyButton').addEventListener('click', guarded(() => copy($('UserPublicKey').value, 'User Public Key')));
    for (const button of document.querySelectorAll('[data-opens]')) {
      button.addEventListener('click', () => openPanel(button.dataset.opens));
    }
    for (const button of document.querySelectorAll('[data-closes]')) {
      button.addEventListener('click', () => closePanel(button));
    }
    $('QuestionGoOnButton').addEventListener('click', () => $('QuestionDialog').close('go-on'));
    $('QuestionCancelButton').addEventListener('click', () => $('QuestionDialog').close('cancel'));
    // A drop that misses a panel must not make the browser open the file instead of the page.
    window.addEventListener('dragover', (event) => event.preventDefault());
    window.addEventListener('drop', (event) => event.preventDefault());
    acceptFiles('LoadAccountPanel', 'AccountFileInput', guarded(loadAccount));
    acceptFiles('ViewBookPanel', 'BookFileInput', guarded(viewBook));
    $('ViewBookPanel').addEventListener('close', closeBook);
    $('BookMoreButton').addEventListener('click', guarded(showMoreEntries));
    // The pre-filled screen name is a suggestion: reaching the box selects it, so that typing
    // replaces it (a click would otherwise put the caret inside it).
    const newName = $('NewUserName');
    let selectedOnFocus = false;
    newName.addEventListener('focus', () => {
      selectedOnFocus = newName.value === newName.defaultValue;
      if (selectedOnFocus) newName.select();
    });
    newName.addEventListener('mouseup', (event) => {
      if (selectedOnFocus) event.preventDefault();
      selectedOnFocus = false;
    });
    $('GenerateKeyButton').addEventListener('click', guarded(generateKey));
    $('SaveAccountButton').addEventListener('click', guarded(saveAccount));
    document.body.dataset.ready = 'true';
  }

  // Where WebAssembly is missing (a hardened browser mode) or refused, the page says so instead
  // of looking ready and doing nothing.
  function cannotStart(reason) {
    setStatus(`Quillnet could not start in this browser: ${reason}. The page needs WebAssembly, `
      + 'which a hardened or restricted browser mode may turn off.');
    for (const button of document.querySelectorAll('main button, nav button')) {
      if (!button.dataset.opens || button.dataset.opens === 'LoadAccountPanel'
        || button.dataset.opens === 'AddAccountPanel' || button.dataset.opens === 'ViewBookPanel') {
        button.disabled = true;
      }
    }
    document.body.dataset.ready = 'failed';
  }

  // The module's binary is in the page as base64 text and is handed to the loader, which then
  // never fetches anything. The loader's own error lines are kept for the message, not logged.
  function startCore() {
    if (typeof WebAssembly !== 'object' || WebAssembly === null
      || typeof WebAssembly.instantiate !== 'function') {
      cannotStart('WebAssembly is missing');
      return;
    }
    const problems = [];
    try {
      const text = atob($('QuillnetWasm').textContent.trim());
      const binary = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i += 1) binary[i] = text.charCodeAt(i);
      QuillnetCore({
        wasmBinary: binary,
        print: () => undefined,
        printErr: (line) => problems.push(String(line)),
      }).then(start, (error) => cannotStart(`WebAssembly is blocked (${problems[0] ?? error?.message ?? error})`));
    } catch (error) {
      cannotStart(problems[0] ?? String(error?.message ?? error));
    }
  }

  startCore();
})();
